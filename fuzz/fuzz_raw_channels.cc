// The RAW channel readers over any file: channel count and scales, every channel's samples raw
// and scaled, and every header field by name.
#include <cstdlib>

#include "fuzz_input.h"
#include "raw/reader.h"
#include "util/file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const auto path = fuzz::WriteInput("in.raw", {data, size});
  auto file = RandomAccessFile::Open(path);
  if (!file) std::abort();
  const auto params = raw::rawparams(*file);
  const std::size_t channels = params ? std::min<std::size_t>(params->count, 20) : 4;
  for (std::size_t c = 0; c <= channels; ++c) {
    const auto segments = raw::rawread(*file, c);
    if (segments) {
      // The samples read never exceed the file: no block is counted twice.
      std::size_t total = 0;
      for (const Bytes& s : *segments) total += s.size();
      if (total > size) std::abort();
    }
    const auto values = raw::rawreadvalues(*file, c);
    if (values && values->size() > size / 2) std::abort();
  }
  for (std::string_view name : raw::HEADERFIELDNAMES) (void)raw::rawheaderfield(*file, name, false);
  (void)raw::rawheaderfield(*file, "ALL", false);
  (void)raw::rawheaderfield(*file, "NOSUCHFIELD", false);
  return 0;
}
