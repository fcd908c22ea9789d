/*
 * Serves a pass from arguments fixed at construction and collects what it reports. PickFiles and
 * EditDetails give their answer once and an empty result afterwards. Print and ReportWarning queue
 * notices under the mutex, which Replay later drains into Python; the other records are read
 * through the accessors, for instance to word a failure.
 */
#include "python_front_end.h"

#include <pybind11/pybind11.h>

#include <utility>

namespace py = pybind11;

namespace corvane::python {

PythonFrontEnd::PythonFrontEnd(std::vector<std::filesystem::path> files, DetailAnswers answers,
                               bool debug)
    : files_(std::move(files)), answers_(std::move(answers)), debug_(debug) {}

std::vector<std::filesystem::path> PythonFrontEnd::PickFiles() {
  if (picked_) return {};
  picked_ = true;
  return files_;
}

std::optional<importer::UserInfo> PythonFrontEnd::EditDetails(const importer::UserInfo& defaults) {
  if (answered_) return std::nullopt;
  answered_ = true;
  importer::UserInfo u = defaults;
  for (std::size_t i = 0; i < importer::kFormFields.size(); ++i) {
    // An empty string is still an answer and overwrites the default; only nullopt keeps it.
    if (answers_[i]) u.*importer::kFormFields[i].field = *answers_[i];
  }
  confirmed_ = u;
  return u;
}

void PythonFrontEnd::Print(std::string_view line) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored whatever debug is, because the wrong-structure message quotes it.
  last_line_ = line;
  if (debug_) notices_.push_back({false, std::string(line)});
}

void PythonFrontEnd::ReportWarning(std::string_view what) {
  std::lock_guard<std::mutex> lock(mutex_);
  notices_.push_back({true, std::string(what)});
}

void PythonFrontEnd::Written(const std::filesystem::path& path) {
  written_.push_back(path);
}

bool PythonFrontEnd::ConfirmOverwrite(const std::filesystem::path& path) {
  // Kept so that the error can name the destination that was not replaced.
  existing_ = path;
  return false;
}

void PythonFrontEnd::Replay() {
  std::vector<Notice> notices;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping empties the queue, so a second Replay repeats nothing, and the mutex is released
    // before Python code runs.
    notices.swap(notices_);
  }
  py::object category = py::module_::import("corvane").attr("CorvaneWarning");
  py::object out = py::module_::import("sys").attr("stdout");
  for (const Notice& n : notices) {
    if (!n.warning) {
      out.attr("write")(n.text + "\n");
      continue;
    }
    // Level 2: the warning names the caller of corvane.import_edf, not the module itself.
    if (PyErr_WarnEx(category.ptr(), n.text.c_str(), 2) < 0) throw py::error_already_set();
  }
}

}  // namespace corvane::python
