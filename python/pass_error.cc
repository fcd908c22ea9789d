#include "pass_error.h"

#include "importer/exit_status.h"
#include "util/path_text.h"

namespace corvane::python {

namespace {

using importer::PassFailure;

const char* KindName(PassFailure kind) {
  switch (kind) {
    case PassFailure::kEnded:
      return "ended";
    case PassFailure::kNoEdf:
      return "no_edf";
    case PassFailure::kUnreadable:
      return "unreadable";
    case PassFailure::kStartDate:
      return "start_date";
    case PassFailure::kStore:
      return "store";
    case PassFailure::kCancelled:
      return "cancelled";
    case PassFailure::kNoFilename:
      return "no_filename";
    case PassFailure::kBadDate:
      return "bad_date";
    case PassFailure::kExists:
      return "exists";
    case PassFailure::kIsInput:
      return "is_input";
    case PassFailure::kWrongStructure:
      return "wrong_structure";
    case PassFailure::kSize:
      return "size";
    case PassFailure::kWrite:
      return "write";
    case PassFailure::kChannel:
      return "channel";
  }
  return "error";
}

// What a failure the pass did not describe means for the caller of import_edf.
Reported Describe(PassFailure kind, const PythonFrontEnd& fe) {
  switch (kind) {
    case PassFailure::kNoEdf:
      return {"none of the given files is an EDF file (their version field is not \"0\").",
              "Give at least one EDF recording (.edf)."};
    case PassFailure::kBadDate:
      return {"bad date: the birthdate \"" + fe.confirmed().ubdate + "\" cannot be read as a date.",
              "Give birthdate as a datetime.date or as MM/DD/YYYY, for example 5/6/2004, or \"\" "
              "for none."};
    case PassFailure::kExists:
      return {"the destination \"" + PathToUtf8(fe.existing()) +
                  "\" already exists; it was left unchanged.",
              "Give force=True to replace it, or out with another name."};
    case PassFailure::kNoFilename:
      return {"the destination is empty.", "Give out a file name, or leave it None."};
    case PassFailure::kWrongStructure:
      return {fe.last_line() +
                  ": a recording takes 1 to 4 channels, one from each EDF file (a further file "
                  "whose signal has no label gives none).",
              "Give 1 to 4 EDF files."};
    case PassFailure::kSize:
      return {
          "size too big or too small: the first file's signal has no samples, or more than "
          "1,382,400 (90 minutes at 256 per second).",
          "Give a recording of at most 90 minutes that holds data, or split=True."};
    default:
      return {"nothing was written.", "Run again with debug=True to see the diagnostics."};
  }
}

}  // namespace

PassError ErrorOf(PassFailure kind, const PythonFrontEnd& fe) {
  if (!fe.reported()) return {kind, std::string(), std::string()};
  return {kind, fe.reported()->message, fe.reported()->hint};
}

ModuleError ToModuleError(const PassError& error, const PythonFrontEnd& fe) {
  Reported words{error.message, error.hint};
  if (words.message.empty()) words = Describe(error.kind, fe);
  ModuleError raised{KindName(error.kind), words.message, words.hint,
                     importer::ExitStatus(error.kind)};
  for (const auto& path : fe.written()) raised.written.push_back(PathToUtf8(path));
  return raised;
}

}  // namespace corvane::python
