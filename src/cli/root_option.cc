// The --root option's help, shared by every command that takes a store root.
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "store/store.h"

namespace corvane::cli {

std::string RootOptionHelp(std::string_view when) {
#ifdef _WIN32
  const std::string where = store::BuiltInRoot();
#else
  const std::string where =
      "$XDG_DATA_HOME/corvane, or ~/.local/share/corvane when XDG_DATA_HOME is unset; here " +
      store::BuiltInRoot();
#endif
  return "Corvane folder holding Preferences/ and clients/" +
         (when.empty() ? std::string() : ", " + std::string(when)) +
         " (default: CORVANE_ROOT when set, else " + where + ")";
}

}  // namespace corvane::cli
