// A pass that wrote nothing, as the module raises it: the one place that turns the pass's
// failure into a corvane.Error.
#pragma once

#include <string>

#include "errors.h"
#include "importer/pass.h"
#include "python_front_end.h"

namespace corvane::python {

// A failed pass: its kind, what happened and what to do next (an empty message when the pass
// told nothing itself).
struct PassError {
  importer::PassFailure kind;
  std::string message;
  std::string hint;
};

// The failure `kind` of the pass run with `fe`, with the words the pass reported.
PassError ErrorOf(importer::PassFailure kind, const PythonFrontEnd& fe);

// `error` as raised in Python: its kind's name and the command line's exit status for it, with
// the module's own words where the pass told none.
ModuleError ToModuleError(const PassError& error, const PythonFrontEnd& fe);

}  // namespace corvane::python
