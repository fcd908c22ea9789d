/*
 * Runs the EDF+ exporter for Python and turns its result into a path, warnings or a ModuleError.
 * Paths are converted first, the export runs without the interpreter lock, and the lock is held
 * again before a failure is thrown or notes become warnings.
 */
#include "export_edf.h"

#include <pybind11/pybind11.h>

#include "errors.h"
#include "exporter/export.h"
#include "util/path_text.h"

namespace py = pybind11;

namespace corvane::python {

namespace {

const char* KindName(exporter::ExportStatus status) {
  switch (status) {
    case exporter::ExportStatus::kUsage:
      return "is_input";
    case exporter::ExportStatus::kUnreadable:
      return "unreadable";
    case exporter::ExportStatus::kNotExportable:
      return "not_exportable";
    case exporter::ExportStatus::kExists:
      return "exists";
    case exporter::ExportStatus::kWrite:
    // ExportEdf asks for a name only after a failure, so kOk is listed just to complete the
    // switch.
    case exporter::ExportStatus::kOk:
      break;
  }
  return "write";
}

}  // namespace

std::string ExportEdf(const std::string& source, const std::optional<std::string>& out,
                      bool force) {
  exporter::ExportRequest request{.source = PathFromUtf8(source), .force = force};
  if (out) request.out = PathFromUtf8(*out);
  std::expected<exporter::Exported, exporter::ExportFailure> exported;
  {
    py::gil_scoped_release unlocked;
    exported = exporter::ExportEdfPlus(request);
  }
  if (!exported) {
    const exporter::ExportFailure& f = exported.error();
    throw ModuleError{KindName(f.status), f.what, f.next_step, static_cast<int>(f.status)};
  }
  py::object category = py::module_::import("corvane").attr("CorvaneWarning");
  for (const std::string& note : exported->notes) {
    // A negative result means a filter made the warning an error. The file is already written by
    // then, and later notes are not reported.
    if (PyErr_WarnEx(category.ptr(), note.c_str(), 2) < 0) throw py::error_already_set();
  }
  return PathToUtf8(exported->dest);
}

}  // namespace corvane::python
