// The RAW rewrites over any file: the client rewrite in place and the trimmed study-pool copy
// with any range. Checks that the rewrite touches only the client fields and that a copy is
// as long as its source.
#include <cstdlib>
#include <filesystem>

#include "fuzz_input.h"
#include "raw/compat.h"
#include "raw/rewrite.h"
#include "util/file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  namespace fs = std::filesystem;
  fuzz::Choices in(data, size);
  const std::uint8_t mode = in.Byte();
  const std::uint64_t start = in.U32() >> (mode & 15);
  const std::uint64_t end = start + (in.U32() >> (mode >> 4));
  const ByteSpan bytes = in.rest();

  const auto src = fuzz::WriteInput("src.raw", bytes);
  const fs::path copy = fuzz::ScratchDir() / "copy.raw";
  std::error_code ec;
  fs::remove(copy, ec);
  const int code =
      (mode & 1) ? raw::MakeRawPartial(copy, src, start, end) : raw::MakeRawPartial(copy, src);
  if (code == raw::kRewriteDone || code >= raw::kRewriteBlockUnreadable) {
    if (fs::file_size(copy) != bytes.size()) std::abort();
  } else if (fs::exists(copy)) {
    std::abort();  // a refused or failed copy leaves nothing
  }

  const int rc = raw::writeheader(src, "CODE", "A client name");
  const auto after = ReadFileBytes(src);
  if (!after || after->size() != bytes.size()) std::abort();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool client_field = i >= 14 && i < 110;
    if ((rc != raw::kRewriteDone || !client_field) && (*after)[i] != bytes[i]) std::abort();
  }
  return 0;
}
