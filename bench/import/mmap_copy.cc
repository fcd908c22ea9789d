// corvane-bench-mmap-copy FILE.edf OUT: the floor. Maps the file and copies the first signal's
// bytes of every record into OUT, trusting the header (no checks beyond the file size): the
// least work any converter of this file must do.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long Field(const unsigned char* p, int offset, int width) {
  return std::strtol(std::string(reinterpret_cast<const char*>(p) + offset, width).c_str(), nullptr,
                     10);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: corvane-bench-mmap-copy FILE.edf OUT\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 256) return 1;
  const auto size = static_cast<std::size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return 1;
  const auto* p = static_cast<const unsigned char*>(map);
  const long hdr = Field(p, 184, 8), records = Field(p, 236, 8), ns = Field(p, 252, 4);
  if (ns < 1 || static_cast<std::size_t>(hdr) > size) return 1;
  long record = 0;
  for (long s = 0; s < ns; ++s)
    record += 2 * Field(p, 256 + 216 * static_cast<int>(ns) + 8 * static_cast<int>(s), 8);
  const long first = 2 * Field(p, 256 + 216 * static_cast<int>(ns), 8);
  if (static_cast<std::size_t>(hdr + records * record) > size) return 1;
  std::vector<std::int16_t> out(static_cast<std::size_t>(records * first / 2));
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  for (long r = 0; r < records; ++r)
    std::memcpy(dst + r * first, p + hdr + r * record, static_cast<std::size_t>(first));
  munmap(map, size);
  close(fd);
  std::FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr) return 1;
  const bool ok = std::fwrite(out.data(), 2, out.size(), f) == out.size();
  return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
