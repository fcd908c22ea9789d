// The --root option's help, shared by every command that takes a store root.
#include <string>

#include "cli/commands.h"
#include "store/store.h"

namespace corvane::cli {

std::string RootOptionHelp() {
#ifdef _WIN32
  const std::string where = store::BuiltInRoot();
#else
  const std::string where =
      "$XDG_DATA_HOME/corvane, or ~/.local/share/corvane when XDG_DATA_HOME is unset; here " +
      store::BuiltInRoot();
#endif
  return "Corvane folder holding Preferences/ and clients/ (default: CORVANE_ROOT when set, "
         "else " +
         where + ")";
}

}  // namespace corvane::cli
