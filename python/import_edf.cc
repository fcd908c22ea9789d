#include "import_edf.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <tuple>

#include "errors.h"
#include "importer/exit_status.h"
#include "importer/pass.h"
#include "importer/window.h"
#include "pass_error.h"
#include "store/store.h"
#include "util/path_text.h"

namespace py = pybind11;

namespace corvane::python {

namespace {

ModuleError UsageError(std::string message, std::string hint) {
  return {"usage", std::move(message), std::move(hint), importer::kExitUsage};
}

// The pass's options from import_edf's arguments; throws ModuleError for a usage error.
importer::PassOptions ToPassOptions(const ImportArgs& args) {
  importer::PassOptions pass;
  for (auto [text, seconds, name] : {std::tuple{&args.start, &pass.start_s, "start"},
                                     std::tuple{&args.duration, &pass.duration_s, "duration"}}) {
    if (!*text) continue;
    auto parsed = importer::ParseWindowTime(name, **text, seconds == &pass.duration_s);
    if (!parsed) throw UsageError(parsed.error().what, parsed.error().advice);
    *seconds = *parsed;
  }
  if (args.split && args.out) {
    throw UsageError(
        "split writes several recordings, each under the next free name in the store, so it "
        "cannot take out.",
        "Leave out as None, or split as False.");
  }
  pass.split = args.split;
  pass.patient_from_file = args.patient_from_file;
  pass.debug = args.debug;
  pass.root = store::ResolveRoot(args.root);
  if (args.out) pass.out = PathFromUtf8(*args.out);
  pass.force = args.force;
  pass.channels = args.channels;
  return pass;
}

}  // namespace

std::vector<std::string> ImportEdf(ImportArgs args) {
  // The converter's own switch: a file argument that is exactly "DEBUG" is not a file.
  if (std::erase(args.files, "DEBUG") > 0) args.debug = true;
  if (args.files.empty()) {
    throw ModuleError{"no_edf", "no file given.", "Give 1 to 4 EDF files.",
                      importer::ExitStatus(importer::FailureKind::kNoEdf)};
  }
  const importer::PassOptions pass = ToPassOptions(args);
  std::vector<std::filesystem::path> files;
  for (const std::string& f : args.files) files.push_back(PathFromUtf8(f));

  PythonFrontEnd fe(std::move(files), args.details, args.debug);
  importer::PassResult outcome;
  {
    py::gil_scoped_release unlocked;
    outcome = importer::RunPass(fe, pass);
  }
  if (!outcome) {
    // The failure is the exception, with its message alone; the warnings told before it are
    // warnings, even when a filter turns one into an error.
    const ModuleError failure = ToModuleError(outcome.error(), fe);
    try {
      fe.Replay();
    } catch (py::error_already_set& warned) {
      warned.restore();
      RaiseAfterWarning(failure);
    }
    throw failure;
  }
  fe.Replay();
  std::vector<std::string> written;
  for (const auto& path : fe.written()) written.push_back(PathToUtf8(path));
  return written;
}

}  // namespace corvane::python
