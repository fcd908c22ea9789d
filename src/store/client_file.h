// The content of the IMPORT client file.
#pragma once

#include <optional>
#include <string>

namespace corvane::store {

// The patient facts the IMPORT client file records, as the first EDF header of the import
// gave them: the birthdate ("MM/DD/YYYY") and the sex subfield. Absent values are written
// empty.
struct ClientPatient {
  std::optional<std::string> bdate;
  std::optional<std::string> bsex;
};

// The INI text of a new IMPORT client file: an empty line, "[client]", then clientid and
// fullname "IMPORT", dateofbirth and biologicalsex from `patient`'s bdate and bsex (empty
// when absent), and xguid, a new compact GUID, left out when none can be made. Written by
// the settings writer, so lines end with the platform's line end.
std::string ClientFileText(const ClientPatient& patient);

}  // namespace corvane::store
