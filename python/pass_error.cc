/*
 * Turns the failure of a pass into the ModuleError raised in Python. ToModuleError keeps the
 * failure's own message and hint when it has a message. Otherwise Describe words it from the
 * failure kind and from what the front end recorded during the pass, so it needs the front end
 * that served that pass, after the pass has ended. KindName and ExitStatus depend on the kind
 * alone, whichever wording is used.
 */
#include "pass_error.h"

#include "importer/exit_status.h"
#include "util/path_text.h"

namespace corvane::python {

namespace {

using importer::FailureKind;

// There is no default case, so a compiler that checks enum switches can point out a kind added
// without a name; the return after the switch still covers a value that matches no case.
const char* KindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::kEnded:
      return "ended";
    case FailureKind::kNoEdf:
      return "no_edf";
    case FailureKind::kUnreadable:
      return "unreadable";
    case FailureKind::kStartDate:
      return "start_date";
    case FailureKind::kStore:
      return "store";
    case FailureKind::kCancelled:
      return "cancelled";
    case FailureKind::kNoFilename:
      return "no_filename";
    case FailureKind::kBadDate:
      return "bad_date";
    case FailureKind::kExists:
      return "exists";
    case FailureKind::kIsInput:
      return "is_input";
    case FailureKind::kWrongStructure:
      return "wrong_structure";
    case FailureKind::kSize:
      return "size";
    case FailureKind::kWrite:
      return "write";
    case FailureKind::kChannel:
      return "channel";
  }
  return "error";
}

// What a failure the pass did not describe means for the caller of import_edf.
Reported Describe(FailureKind kind, const PythonFrontEnd& fe) {
  switch (kind) {
    case FailureKind::kNoEdf:
      return {"none of the given files is an EDF file (their version field is not \"0\").",
              "Give at least one EDF recording (.edf)."};
    case FailureKind::kBadDate:
      return {"bad date: the birthdate \"" + fe.confirmed().ubdate + "\" cannot be read as a date.",
              "Give birthdate as a datetime.date or as MM/DD/YYYY, for example 5/6/2004, or \"\" "
              "for none."};
    case FailureKind::kExists:
      return {"the destination \"" + PathToUtf8(fe.existing()) +
                  "\" already exists; it was left unchanged.",
              "Give force=True to replace it, or out with another name."};
    case FailureKind::kNoFilename:
      return {"the destination is empty.", "Give out a file name, or leave it None."};
    case FailureKind::kWrongStructure:
      // The front end keeps its last line even without debug, so this message can open with it in
      // either mode.
      return {fe.last_line() +
                  ": a recording takes 1 to 4 channels, one from each EDF file (a further file "
                  "whose signal has no label gives none).",
              "Give 1 to 4 EDF files."};
    case FailureKind::kSize:
      // The limit is 90 * 60 * 256 = 1,382,400 samples.
      return {
          "size too big or too small: the first file's signal has no samples, or more than "
          "1,382,400 (90 minutes at 256 per second).",
          "Give a recording of at most 90 minutes that holds data, or split=True."};
    default:
      return {"nothing was written.", "Run again with debug=True to see the diagnostics."};
  }
}

}  // namespace

ModuleError ToModuleError(const importer::Failure& error, const PythonFrontEnd& fe) {
  Reported words{error.message, error.hint};
  // An empty message replaces both strings, so a hint that came without a message is dropped.
  if (words.message.empty()) words = Describe(error.kind, fe);
  ModuleError raised{KindName(error.kind), words.message, words.hint,
                     importer::ExitStatus(error.kind)};
  // The paths passed to Written, in the order they were told.
  for (const auto& path : fe.written()) raised.written.push_back(PathToUtf8(path));
  return raised;
}

}  // namespace corvane::python
