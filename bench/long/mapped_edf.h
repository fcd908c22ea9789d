// A memory-mapped EDF file for the long-recording peers: the header's layout, trusted beyond
// the file size (the peers measure the least work, not the checks), and one signal's samples
// gathered from every record.
#ifndef CORVANE_BENCH_LONG_MAPPED_EDF_H_
#define CORVANE_BENCH_LONG_MAPPED_EDF_H_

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

namespace corvane_bench {

class MappedEdf {
 public:
  // Maps `path`; ok() is false when it cannot be opened or mapped, or its header does not fit.
  explicit MappedEdf(const char* path) {
    fd_ = open(path, O_RDONLY);
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_size < 256) return;
    size_ = static_cast<std::size_t>(st.st_size);
    void* map = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (map == MAP_FAILED) return;
    p_ = static_cast<const unsigned char*>(map);
    header_ = Field(184, 8);
    records_ = Field(236, 8);
    signals_ = Field(252, 4);
    if (signals_ < 1 || static_cast<std::size_t>(256 * (1 + signals_)) > size_) return;
    for (long s = 0; s < signals_; ++s) record_ += 2 * Samples(s);
    ok_ = static_cast<std::size_t>(header_ + records_ * record_) <= size_;
  }
  ~MappedEdf() {
    if (p_ != nullptr) munmap(const_cast<unsigned char*>(p_), size_);
    if (fd_ >= 0) close(fd_);
  }
  MappedEdf(const MappedEdf&) = delete;
  MappedEdf& operator=(const MappedEdf&) = delete;

  bool ok() const { return ok_; }
  long signals() const { return signals_; }
  // Samples a record of signal `s` holds: its rate, with one-second records.
  long Samples(long s) const { return Field(256 + 216 * signals_ + 8 * s, 8); }

  // Index of the signal whose label contains `text`, or -1.
  long Find(const std::string& text) const {
    for (long s = 0; s < signals_; ++s)
      if (std::string(Text(256 + 16 * s), 16).find(text) != std::string::npos) return s;
    return -1;
  }

  // Signal `s`'s samples of every record, in order.
  std::vector<std::int16_t> Gather(long s) const {
    long offset = 0;
    for (long k = 0; k < s; ++k) offset += 2 * Samples(k);
    const auto bytes = static_cast<std::size_t>(2 * Samples(s));
    std::vector<std::int16_t> out(static_cast<std::size_t>(records_) * bytes / 2);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    for (long r = 0; r < records_; ++r)
      std::memcpy(dst + r * bytes, p_ + header_ + r * record_ + offset, bytes);
    return out;
  }

 private:
  const char* Text(long offset) const { return reinterpret_cast<const char*>(p_) + offset; }
  long Field(long offset, int width) const {
    return std::strtol(std::string(Text(offset), width).c_str(), nullptr, 10);
  }

  int fd_ = -1;
  std::size_t size_ = 0;
  const unsigned char* p_ = nullptr;
  long header_ = 0, records_ = 0, signals_ = 0, record_ = 0;
  bool ok_ = false;
};

// The signal whose label holds `label` in the EDF `file`, gathered from every record into
// *signal; false (after saying why on standard error) when the file cannot be mapped or has no
// such signal. *rate (when given) is its samples per record.
inline bool GatherSignal(const char* file, const char* label, std::vector<std::int16_t>* signal,
                         double* rate = nullptr) {
  const MappedEdf edf(file);
  const long s = edf.ok() ? edf.Find(label) : -1;
  if (s < 0) {
    std::fprintf(stderr, "%s: cannot be mapped, or no signal %s\n", file, label);
    return false;
  }
  *signal = edf.Gather(s);
  if (rate != nullptr) *rate = static_cast<double>(edf.Samples(s));
  return true;
}

}  // namespace corvane_bench

#endif  // CORVANE_BENCH_LONG_MAPPED_EDF_H_
