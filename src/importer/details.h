// The import details of a pass: the store provisioned, the destination named, the form's
// defaults set, and the form shown through the front end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "importer/front_end.h"
#include "importer/pass.h"
#include "importer/userinfo.h"
#include "util/error.h"

namespace corvane::importer {

// Names the destination: opts.out when given (then no store is located or created), else the
// first free name in the SMR folder for the start date, after provisioning the store (the
// IMPORT client under opts.root). Then sets the form's defaults (code and name "IMPORT",
// comment = startdate + " " + starttime) and shows the form. The diagnostic line (opts.debug)
// is the SMR folder and the destination, or the destination alone with opts.out.
// The birthdate and sex keep what `uinfo` holds, so a refused birthdate comes back for
// correction. Returns the confirmed details with the six form fields stripped, nullopt for
// Cancel, or an error when the IMPORT client cannot be provisioned. A start date that
// cannot form a destination name gives today's date code and a warning.
//
// `proposed`, when given, receives the store name the form proposed (empty with opts.out), so
// that another import taking that name first moves this one on to the next free counter.
struct ProposedName {
  std::string folder;     // the SMR folder
  std::int64_t code = 0;  // the date code of the name
  std::string name;       // folder + "/IMPORT" + code + counter + ".raw"
};
Result<std::optional<UserInfo>> ObtainDetails(FrontEnd& fe, UserInfo uinfo, const PassOptions& opts,
                                              ProposedName* proposed = nullptr);

// What the first EDF file's patient field (`uinfo.patient`, EDF+ "X123 F 02-MAR-1979 Name")
// says of the patient, each only when present and valid: the sex subfield when it is M or F (in
// either case; given in upper case), the birthdate subfield when it is a day of the calendar
// "dd-MMM-yyyy" (an English month) from 1900 up to today (given as "MM/DD/YYYY", the form's
// text for it). nullopt for a subfield that is missing, the placeholder "X", or anything else.
struct FilePatient {
  std::optional<std::string> sex;        // "M" or "F"
  std::optional<std::string> birthdate;  // "MM/DD/YYYY"
  bool operator==(const FilePatient&) const = default;
};
FilePatient FileSexAndBirthdate(const UserInfo& uinfo);

// With opts.patient_from_file, sets the form's birthdate and sex of `uinfo` to what the first
// EDF file `first_file` says (FileSexAndBirthdate); for each it does not say, keeps the default
// and tells why. Without it, leaves `uinfo` as it is.
void TakePatientFromFile(FrontEnd& fe, const PassOptions& opts,
                         const std::filesystem::path& first_file, UserInfo& uinfo);

// The next free destination in the store for `uinfo`'s start date, the way the form proposes
// it; for the further recordings of a split. Fails when opts.out is given (a split names each
// recording in the store) or the IMPORT client cannot be provisioned.
Result<std::filesystem::path> NextDestination(FrontEnd& fe, const UserInfo& uinfo,
                                              const PassOptions& opts);

}  // namespace corvane::importer
