// The INI writer merging into an existing file of any content: load it (when it loads), change
// and add options, and write the merge; then load the same settings written as a fresh file.
#include <cstdlib>

#include "fuzz_input.h"
#include "settings/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  fuzz::Choices in(data, size);
  const std::uint8_t mode = in.Byte();
  const auto path = fuzz::WriteInput("in.ini", in.rest());
  settings::Mapping m;
  if (auto loaded = settings::LoadConfig(path)) m = std::move(*loaded);
  m.set(std::string(settings::kFileNameKey), path.string());
  m.set("general.added", "a value");
  m.set("new section.key", "two\nlines");
  if (mode & 1) m.set("nodot", "misnamed");
  std::optional<std::string_view> sorted;
  if (mode & 2) sorted = (mode & 4) ? "n" : "plain";
  std::string out;
  (void)settings::WriteConfigFD(&out, &m, sorted);

  // Without "__filename" the writer makes a fresh file, and that text loads (or is refused)
  // like any other. It need not load back: a section name holding "." (or an option name
  // holding "=") cannot survive the flat "section.option" keys.
  m.erase(settings::kFileNameKey);
  std::string fresh;
  (void)settings::WriteConfigFD(&fresh, &m, sorted);
  (void)settings::LoadConfigString(fresh);
  return 0;
}
