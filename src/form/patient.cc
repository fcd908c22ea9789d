#include <string>

#include "edf/edf_reader.h"
#include "form/form.h"
#include "importer/window.h"
#include "raw/dates.h"

namespace corvane::form {

FilePatient PatientOfFile(const PickedFiles& picked) {
  FilePatient p;
  if (picked.files.empty()) return p;
  const PickedFile& f = picked.files.front();
  auto facts = edf::ReadEDFFacts(f.path, f.header);
  if (!facts) return p;
  if (facts->bsex == "M" || facts->bsex == "F") p.sex = facts->bsex;
  if (!facts->bdate.empty() && raw::rawdateofbirth(facts->bdate) != 0) p.birthdate = facts->bdate;
  return p;
}

std::string PatientLine(const FilePatient& patient) {
  if (patient.empty()) return {};
  std::string line = "file: " + patient.sex;
  if (!patient.sex.empty() && !patient.birthdate.empty()) line += ", ";
  return line + patient.birthdate;
}

std::string CommentAt(std::string_view startdate, std::string_view starttime,
                      std::optional<std::int64_t> start_s) {
  auto at = importer::ShiftStart(startdate, starttime, start_s.value_or(0));
  if (!at) return {};
  return at->first + " " + at->second;
}

}  // namespace corvane::form
