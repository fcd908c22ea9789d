// The import details carried through one pass of the conversion loop.
#pragma once

#include <optional>
#include <string>

namespace corvane::importer {

// `UserInfo` [product name]
struct UserInfo {
  std::string ucode = "IMPORT";          // client code ("User code ID")
  std::string uname = "IMPORT";          // client full name
  std::string ubdate = "5/6/2004";       // birthdate typed in the form, "MM/DD/YYYY"
  std::string usex = "M";                // sex letter typed in the form
  std::string comment;                   // comment stored in the recording
  std::string filename;                  // destination path of the recording
  std::string startdate = "01/01/2015";  // recording start date, "MM/DD/YYYY"
  std::string starttime = "12.00.00";    // recording start time, 'hh:mm:ss' once read
  std::optional<std::string> bdate;      // patient birthdate from the EDF header (client file only)
  std::optional<std::string> bsex;       // patient sex from the EDF header (client file only)
  std::string patient;  // the first EDF file's patient identification field (PatID), stripped

  bool operator==(const UserInfo&) const = default;
};

}  // namespace corvane::importer
