// Helpers shared by the fuzz targets: the input as a file in a private temporary folder (the
// readers take paths or open files), and a small cursor for splitting an input into choices.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "util/coding.h"

namespace corvane::fuzz {

// Where scratch folders go: $CORVANE_FUZZ_TMP, else /dev/shm when there is one (writing files
// on a disk-backed temporary folder can cost milliseconds per input), else the system's.
inline std::filesystem::path ScratchRoot() {
  if (const char* env = std::getenv("CORVANE_FUZZ_TMP"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// A folder of this process, removed at exit.
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (ScratchRoot() / "corvane-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchDir(), ec);
    });
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

// Writes `data` to `name` in the scratch folder (replacing it) and returns the path.
inline std::filesystem::path WriteInput(std::string_view name, ByteSpan data) {
  const std::filesystem::path p = ScratchDir() / name;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  out.close();
  if (!out) std::abort();
  return p;
}

// Takes leading bytes of the input as small numbers; what remains is the payload.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : data_(data, size) {}
  std::uint8_t Byte() {
    if (data_.empty()) return 0;
    const std::uint8_t b = data_[0];
    data_ = data_.subspan(1);
    return b;
  }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{Byte()} << (8 * i);
    return v;
  }
  ByteSpan rest() const { return data_; }

 private:
  ByteSpan data_;
};

}  // namespace corvane::fuzz
