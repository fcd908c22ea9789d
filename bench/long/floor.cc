// corvane-bench-long-floor FILE.edf LABEL OUT: the floor of an import. Maps the file, gathers
// the bytes of the signal whose label contains LABEL from every record, writes them as the two
// channels of a RAW-like output (the signal and a silent channel, sample by sample) and flushes
// the file and its folder to the disk: the least work any import of that signal must do.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "mapped_edf.h"

namespace {

bool WriteAll(int fd, const std::vector<std::int16_t>& v) {
  const auto* p = reinterpret_cast<const char*>(v.data());
  std::size_t left = v.size() * 2;
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SyncFolder(const std::filesystem::path& file) {
  const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  const bool ok = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: corvane-bench-long-floor FILE.edf LABEL OUT\n");
    return 2;
  }
  std::vector<std::int16_t> signal;
  if (!corvane_bench::GatherSignal(argv[1], argv[2], &signal)) return 1;
  std::vector<std::int16_t> out(2 * signal.size(), 0);
  for (std::size_t i = 0; i < signal.size(); ++i) out[2 * i] = signal[i];
  const int fd = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool ok = fd >= 0 && WriteAll(fd, out) && fsync(fd) == 0;
  if (fd >= 0) ok = close(fd) == 0 && ok;
  ok = ok && SyncFolder(argv[3]);
  if (!ok) std::fprintf(stderr, "%s: write failed\n", argv[3]);
  return ok ? 0 : 1;
}
