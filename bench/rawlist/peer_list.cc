// The catalogue benchmark's peer: the least a lister must do. For every "*.raw" file of every
// client folder it reads the same bytes `corvane raw list` reads (main header, extended block,
// channel headers, data block headers along each chain, and the control chain) with plain
// positioned reads, and prints one line per file (folder, date code, longest chain in bytes,
// control bytes). No validation beyond staying inside the buffer.
//
//   corvane-bench-rawlist-peer STORE
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::uint32_t U32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool ReadAt(int fd, std::uint64_t at, unsigned char* buf, std::size_t n) {
  return pread(fd, buf, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

void ListFile(const std::filesystem::path& path, const std::string& folder) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  unsigned char h[270], x[64], ch[20], db[14], cb[8];
  std::vector<unsigned char> control;
  if (ReadAt(fd, 0, h, sizeof h)) {
    const std::uint16_t version = U16(h + 4);
    const std::uint16_t nch = U16(h + 116);
    const std::uint64_t table = version == 110 ? 334 : 270;
    const bool ext = version == 110 ? ReadAt(fd, 270, x, 64) : ReadAt(fd, 570, x, 60);
    std::uint64_t longest = 0;
    for (std::uint32_t c = 0; ext && c < nch; ++c) {
      if (!ReadAt(fd, table + 20 * c, ch, sizeof ch)) break;
      std::uint64_t bytes = 0;
      for (std::uint32_t at = U32(ch + 16), steps = 0; at != 0 && steps < 1000; ++steps) {
        if (!ReadAt(fd, at, db, sizeof db)) break;
        bytes += U32(db) - 14;
        at = U32(db + 10);
      }
      longest = std::max(longest, bytes);
    }
    std::uint64_t control_bytes = 0;
    for (std::uint32_t at = U32(h + 262), steps = 0; at != 0 && steps < 1000; ++steps) {
      if (!ReadAt(fd, at, cb, sizeof cb)) break;
      control.resize(U32(cb));
      if (control.size() > 8 && !ReadAt(fd, at + 8, control.data(), control.size() - 8)) break;
      control_bytes += control.size();
      at = U32(cb + 4);
    }
    std::printf("%s %u %llu %llu %s\n", folder.c_str(), U32(h + 6),
                static_cast<unsigned long long>(longest),
                static_cast<unsigned long long>(control_bytes), path.filename().c_str());
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s STORE\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(argv[1]))
    if (e.is_directory()) folders.push_back(e.path());
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string ext = e.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      if (e.is_regular_file() && ext == ".raw") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) ListFile(f, folder.filename().string());
  }
  return 0;
}
