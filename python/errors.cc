#include "errors.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <exception>
#include <string_view>

namespace py = pybind11;

namespace corvane::python {

namespace {

// The subclass of corvane.Error that each kind raises; a kind not listed raises Error itself.
struct KindClass {
  std::string_view kind;
  const char* error_class;
};
constexpr KindClass kKindClasses[] = {
    {"no_edf", "UnreadableError"},  {"unreadable", "UnreadableError"},
    {"not_raw", "UnreadableError"}, {"start_date", "UnreadableError"},
    {"channel", "ChannelError"},    {"exists", "ExistsError"},
    {"write", "WriteError"},        {"store", "WriteError"},
    {"usage", "UsageError"},        {"is_input", "UsageError"},
    {"bad_date", "UsageError"},     {"no_filename", "UsageError"},
};

const char* ErrorClass(std::string_view kind) {
  for (const KindClass& k : kKindClasses) {
    if (k.kind == kind) return k.error_class;
  }
  return "Error";
}

}  // namespace

void RegisterErrorTranslator() {
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const ModuleError& e) {
      py::object cls = py::module_::import("corvane").attr(ErrorClass(e.kind));
      py::object error = cls(e.message, e.status, py::arg("kind") = e.kind,
                             py::arg("hint") = e.hint, py::arg("written") = e.written);
      PyErr_SetObject(cls.ptr(), error.ptr());
    }
  });
}

}  // namespace corvane::python
