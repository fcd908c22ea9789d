// A pass that wrote nothing, as the module raises it: the one place that turns the pass's
// failure into a corvane.Error.
#pragma once

#include <string>

#include "errors.h"
#include "importer/pass.h"
#include "python_front_end.h"

namespace corvane::python {

// `error` as raised in Python: its kind's name and the command line's exit status for it, with
// the module's own words where the pass told none.
ModuleError ToModuleError(const importer::Failure& error, const PythonFrontEnd& fe);

}  // namespace corvane::python
