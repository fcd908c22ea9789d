// WriteConfig: a settings mapping written to its own file through a temporary file.

#include <system_error>

#include "settings/ini.h"
#include "util/error.h"
#include "util/file.h"
#include "util/path_text.h"

namespace corvane::settings {

namespace fs = std::filesystem;

Result<int> WriteConfig(const Mapping& mapping, const std::optional<fs::path>& newname,
                        std::optional<std::string_view> sorted) {
  const std::optional<std::string> target_name(mapping.find(kFileNameKey));
  if (!target_name && !newname)
    return Fail(kNoTarget,
                "the settings name no file to write to (no \"__filename\") and no output file "
                "was given");
  const fs::path target = target_name ? PathFromUtf8(*target_name) : fs::path();
  const fs::path output = newname ? *newname : PathFromUtf8(*target_name + "$$");

  // A copy that names no file: nothing is merged, every key becomes part of a new section.
  Mapping copy = mapping;
  copy.erase(kFileNameKey);
  std::string text;
  const int misnamed = WriteConfigFD(&text, &copy, sorted);

  // The output is written in full under a temporary name before it takes its own name, so it
  // is never left half-written.
  auto writer = AtomicFileWriter::Create(output);
  if (!writer)
    return Fail(kCannotOpen, "cannot open the settings output: " + writer.error().message);
  if (!writer->Append(std::string_view(text)))
    return Fail(kWriteFailed, PathToUtf8(output) + ": cannot write the settings");
  if (auto done = writer->Commit(); !done)
    return Fail(kWriteFailed, "cannot write the settings: " + done.error().message);
  if (newname) return misnamed;

  // Swap: the old file moves aside to target + "X" until the new one is in place.
  const fs::path aside = PathFromUtf8(*target_name + "X");
  std::error_code ec;
  fs::remove(aside, ec);
  fs::rename(target, aside, ec);
  const bool kept_aside = !ec;
  fs::rename(output, target, ec);
  if (ec) {
    std::string message = PathToUtf8(target) + ": cannot rename " + PathToUtf8(output) +
                          " into place: " + ec.message() + ". The new settings are in " +
                          PathToUtf8(output);
    if (kept_aside) message += "; the previous file is kept as " + PathToUtf8(aside);
    return Fail(kSwapFailed, message);
  }
  fs::remove(aside, ec);
  return misnamed;
}

}  // namespace corvane::settings
