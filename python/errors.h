// Failures of the module's functions, raised in Python as corvane.Error or the subclass of their
// kind (see corvane/__init__.py).
#pragma once

#include <string>
#include <vector>

namespace corvane::python {

struct ModuleError {
  std::string kind;     // the failure's name: "unreadable", "exists", ... (corvane.Error.kind)
  std::string message;  // what happened, naming the file
  std::string hint;     // what to do next; may be empty
  int status = 1;       // the command line's exit status for the same failure
  std::vector<std::string> written = {};  // recordings written before the failure (a split)
};

// Makes a ModuleError thrown by a bound function raise its Python class.
void RegisterErrorTranslator();

// Raises `error` as its Python class, with the Python exception the interpreter holds (a warning
// a filter turned into an error) as its context: the failure stays the exception raised, with
// its own message. Needs the interpreter lock and a Python exception set.
[[noreturn]] void RaiseAfterWarning(const ModuleError& error);

}  // namespace corvane::python
