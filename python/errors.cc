/*
 * Turns a ModuleError into the Python exception that the caller sees. An error thrown out of a
 * bound function arrives through the registered translator, and one that follows a raised warning
 * through RaiseAfterWarning. Both build the exception with ErrorObject, which looks up the class
 * for the error's kind in the corvane package and fills in the instance.
 */
#include "errors.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <exception>
#include <string_view>
#include <utility>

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

// The Python class of `e` and an instance of it.
std::pair<py::object, py::object> ErrorObject(const ModuleError& e) {
  py::object cls = py::module_::import("corvane").attr(ErrorClass(e.kind));
  py::object error = cls(e.message, e.status, py::arg("kind") = e.kind, py::arg("hint") = e.hint,
                         py::arg("written") = e.written);
  return {cls, error};
}

}  // namespace

void RaiseAfterWarning(const ModuleError& e) {
  py::error_already_set warned;  // takes the warning's exception off the interpreter
  auto [cls, error] = ErrorObject(e);
  // PyException_SetContext takes over the reference it is given, so inc_ref supplies one for it
  // and `warned` can still release its own.
  PyException_SetContext(error.ptr(), warned.value().inc_ref().ptr());
  PyErr_SetObject(cls.ptr(), error.ptr());
  throw py::error_already_set();
}

void RegisterErrorTranslator() {
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // Exceptions of other types leave the lambda again, and pybind11 passes them to the next
      // translator.
      if (p) std::rethrow_exception(p);
    } catch (const ModuleError& e) {
      auto [cls, error] = ErrorObject(e);
      PyErr_SetObject(cls.ptr(), error.ptr());
    }
  });
}

}  // namespace corvane::python
