// The INI loader over any text: from a string, with defaults, and as a section-less key file.
#include "fuzz_input.h"
#include "settings/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)settings::LoadConfigString(text);
  const settings::Mapping defaults{{"general.name", "x"}, {"__filename", "elsewhere.ini"}};
  (void)settings::LoadConfigString(text, defaults);
  const auto path = fuzz::WriteInput("in.ini", {data, size});
  (void)settings::LoadConfig(path);
  (void)settings::LoadSingleConfig(path);
  return 0;
}
