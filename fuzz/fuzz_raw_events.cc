// The RAW readers of control chains, lengths and dates over any file: rawinfo, rawcb, rawdate,
// the event walk from any offset, and the length of any channel table position.
#include <cstdio>

#include "fuzz_input.h"
#include "raw/compat.h"
#include "raw/reader.h"
#include "util/file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Diagnostics (why >= 1) go to standard output; keep the fuzzer's log readable.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  fuzz::Choices in(data, size);
  const int why = in.Byte() % 3;
  const std::uint32_t base = in.U32();
  const ByteSpan bytes = in.rest();
  const auto path = fuzz::WriteInput("in.raw", bytes);

  (void)raw::rawinfo(path, why);
  (void)raw::rawcb(path, why);
  (void)raw::rawdate(path, why);
  (void)raw::rawdatefromstring(bytes, why);
  auto file = RandomAccessFile::Open(path);
  if (!file) return 0;
  (void)raw::rawinfofd(*file, why, "in.raw");
  (void)raw::_raw_events(*file, base % (bytes.size() + 16), why);
  raw::MainHeader h;
  if (raw::DecodeMainHeader(bytes, &h)) {
    (void)raw::_comn_info(*file, h, why);
    (void)raw::_rawlength(*file, h, raw::ChannelTableOffset(h.version), false, why);
    (void)raw::_rawlength(*file, h, raw::hgfmt::kSize, true, why);
    (void)raw::_rawlength(*file, h, base % (bytes.size() + 16), base & 1, why);
  }
  return 0;
}
