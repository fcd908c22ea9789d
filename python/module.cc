// corvane._corvane: the C++ half of the Python module `corvane` (see corvane/__init__.py, which
// holds the public names). It binds the libraries themselves, a submodule each: raw (the
// reader), importer (the conversion pass, with a front end answered from keyword arguments) and
// exporter (EDF+), so Python gets the same checks and messages as the command line, with its
// exit statuses on the errors.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "export_edf.h"
#include "import_edf.h"
#include "importer/form_fields.h"
#include "read_raw.h"
#include "util/warning.h"

namespace py = pybind11;
using corvane::importer::FormFieldIndex;
using corvane::importer::UserInfo;
using OptionalText = std::optional<std::string>;

namespace {

std::vector<std::string> ImportEdf(std::vector<std::string> files, OptionalText out,
                                   OptionalText root, OptionalText code, OptionalText name,
                                   OptionalText birthdate, OptionalText sex, OptionalText comment,
                                   std::vector<std::string> channels, OptionalText start,
                                   OptionalText duration, bool split, bool patient_from_file,
                                   bool force, bool debug) {
  corvane::python::ImportArgs args{.files = std::move(files),
                                   .out = std::move(out),
                                   .root = std::move(root),
                                   .channels = std::move(channels),
                                   .start = std::move(start),
                                   .duration = std::move(duration),
                                   .split = split,
                                   .patient_from_file = patient_from_file,
                                   .force = force,
                                   .debug = debug};
  args.details[FormFieldIndex(&UserInfo::ucode)] = std::move(code);
  args.details[FormFieldIndex(&UserInfo::uname)] = std::move(name);
  args.details[FormFieldIndex(&UserInfo::ubdate)] = std::move(birthdate);
  args.details[FormFieldIndex(&UserInfo::usex)] = std::move(sex);
  args.details[FormFieldIndex(&UserInfo::comment)] = std::move(comment);
  return corvane::python::ImportEdf(std::move(args));
}

}  // namespace

PYBIND11_MODULE(_corvane, m) {
  m.doc() = "The C++ half of the corvane module; use the names of `corvane` itself.";
  corvane::python::RegisterErrorTranslator();
  // Warnings of the libraries that reach no front end (a folder that cannot be flushed after a
  // write) go to standard error, as the command line prints them.
  corvane::SetWarningHandler([](std::string_view text) {
    std::fprintf(stderr, "corvane: warning: %.*s\n", static_cast<int>(text.size()), text.data());
  });
  py::module_ raw = m.def_submodule("raw", "The RAW library.");
  raw.def("read_recording", &corvane::python::ReadRaw, py::arg("path"), py::kw_only(),
          py::arg("start") = py::none(), py::arg("stop") = py::none(),
          "The recording at `path` (UTF-8 text) as a dict of the Recording's fields, its counts "
          "those from `start` up to before `stop` (seconds; None: the beginning, the end).");
  py::module_ importer = m.def_submodule("importer", "The import pass.");
  importer.def(
      "run_pass", &ImportEdf, py::arg("files"), py::kw_only(), py::arg("out") = py::none(),
      py::arg("root") = py::none(), py::arg("code") = py::none(), py::arg("name") = py::none(),
      py::arg("birthdate") = py::none(), py::arg("sex") = py::none(),
      py::arg("comment") = py::none(), py::arg("channels") = std::vector<std::string>(),
      py::arg("start") = py::none(), py::arg("duration") = py::none(), py::arg("split") = false,
      py::arg("patient_from_file") = false, py::arg("force") = false, py::arg("debug") = false,
      "One pass of the conversion loop over `files` (UTF-8 paths, in channel order), "
      "the details answered from the arguments (None keeps the default); the paths "
      "written.");
  py::module_ exporter = m.def_submodule("exporter", "The exporters.");
  exporter.def("export_edf_plus", &corvane::python::ExportEdf, py::arg("source"), py::kw_only(),
               py::arg("out") = py::none(), py::arg("force") = false,
               "The recording at `source` written as an EDF+ file; its path.");
}
