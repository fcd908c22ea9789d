// The catalogue of a client store holding one recording of any content.
#include <cstdio>
#include <filesystem>

#include "fuzz_input.h"
#include "raw/reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  fuzz::Choices in(data, size);
  // The first byte picks 0, 1 or 2; the rest is the recording's content.
  const int why = in.Byte() % 3;
  // Made once per process and before the first write, because WriteInput creates no folders and
  // aborts when it cannot open its file.
  static const std::filesystem::path store = [] {
    const auto s = fuzz::ScratchDir() / "store";
    std::filesystem::create_directories(s / "Client");
    return s;
  }();
  fuzz::WriteInput("store/Client/A.RAW", in.rest());
  (void)raw::rawlist(store, "", why, true);
  (void)raw::rawlist(store, "client", why, false);
  return 0;
}
