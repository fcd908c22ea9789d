/*
 * Brings the first picked file's sex and birthdate to the form, words them for display, and works
 * out the start of a window as text. What is missing or cannot be computed comes back as empty
 * strings, not as an error.
 */
#include <string>

#include "form/form.h"
#include "importer/details.h"
#include "importer/userinfo.h"
#include "importer/window.h"
#include "util/text.h"

namespace corvane::form {

FilePatient PatientOfFile(const PickedFiles& picked) {
  FilePatient p;
  if (picked.files.empty()) return p;
  // The patient field as the headers stage hands it to the pass, read by the command line's rule.
  importer::UserInfo info;
  info.patient = std::string(Strip(picked.files.front().header.patient));
  const importer::FilePatient said = importer::FileSexAndBirthdate(info);
  p.sex = said.sex.value_or("");
  p.birthdate = said.birthdate.value_or("");
  return p;
}

std::string PatientLine(const FilePatient& patient) {
  if (patient.empty()) return {};
  std::string line = "file: " + patient.sex;
  // The comma needs both values: with a birthdate alone the line reads "file: 03/02/1979".
  if (!patient.sex.empty() && !patient.birthdate.empty()) line += ", ";
  return line + patient.birthdate;
}

std::string CommentAt(std::string_view startdate, std::string_view starttime,
                      std::optional<std::int64_t> start_s) {
  // A window without a start is shifted by 0 seconds.
  auto at = importer::ShiftStart(startdate, starttime, start_s.value_or(0));
  if (!at) return {};
  return at->first + " " + at->second;
}

}  // namespace corvane::form
