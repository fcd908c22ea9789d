#include "settings/ini.h"

namespace corvane::settings {
int WriteConfigFD(std::string*, const Mapping*, std::optional<std::string_view>) {
  return 0;
}
}  // namespace corvane::settings
