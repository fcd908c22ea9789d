// A Python module source that includes the command line, a layer it does not build on.
#include "cli/commands.h"
