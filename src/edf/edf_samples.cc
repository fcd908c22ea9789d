#include "edf/edf_samples.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <span>

#include "edf/edf_layout.h"
#include "util/coding.h"
#include "util/path_text.h"

namespace corvane::edf {

namespace {

// Target size of one read. Big enough that the per-read cost vanishes, small enough to stay in
// the cache while its samples are copied out.
constexpr std::uint64_t kReadBytes = 1 << 20;
// Gaps between runs up to this size are read through rather than skipped with a new read.
// Past it, copying a gap out of the page cache costs more than the read it saves: reading one
// signal of 21 at 200 Hz (gaps of 8,000 bytes) from 5,400 records takes less system time in
// 5,400 small reads than in 44 reads of 1 MiB through every gap.
constexpr std::uint64_t kMaxGapReadThrough = 4 << 10;
// Several runs of the same records are read together, every byte of their records read
// through, when they hold at least this share of those bytes.
constexpr std::uint64_t kMaxReadThroughFactor = 8;
// Bytes of one sample in a record.
constexpr std::uint64_t kSampleBytes = kEdfSampleBytes;

// A buffer for reads, not cleared first: only the bytes a read filled are used.
class ReadBuffer {
 public:
  explicit ReadBuffer(std::uint64_t size)
      : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size))),
        size_(static_cast<std::size_t>(size)) {}
  std::uint8_t* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
};

void DecodeSamples(const std::uint8_t* src, std::uint64_t n, std::int16_t* dst) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(dst, src, static_cast<std::size_t>(n * kSampleBytes));
  } else {
    for (std::uint64_t i = 0; i < n; ++i) dst[i] = DecodeInt16(src + kSampleBytes * i);
  }
}

// Why a run cannot be read: the file ends before the samples of record `record` (0 first).
std::string EndsEarly(const RandomAccessFile& file, const SignalRun& run, std::uint64_t record) {
  return PathToUtf8(file.path()) + ": the file ends at byte " + std::to_string(file.size()) +
         ", before the samples of data record " + std::to_string(run.first_record + record + 1) +
         " (at byte " + std::to_string(run.first_byte + record * run.record_bytes) +
         "); the file is truncated";
}

// Why the read of `run` at byte `at`, in record `record` (0 first), failed: the system's read
// error, or the file ending first.
std::string Unread(const RandomAccessFile& file, const SignalRun& run, const ReadStatus& read,
                   std::uint64_t at, std::uint64_t record) {
  return read.ended() ? EndsEarly(file, run, record) : file.ReadErrorMessage(read, at);
}

// Checks, before anything is allocated, that the file holds every record of the run; the last
// byte needed is found without overflow, as records * record_bytes may not fit.
Result<void> CheckFits(const RandomAccessFile& file, const SignalRun& run) {
  const std::uint64_t run_bytes = kSampleBytes * run.samples_per_record;
  const std::uint64_t size = file.size();
  if (run.record_bytes < run_bytes || run.first_byte > size || run_bytes > size - run.first_byte)
    return Fail(EndsEarly(file, run, 0));
  const std::uint64_t fit = (size - run.first_byte - run_bytes) / run.record_bytes + 1;
  if (fit < run.records) return Fail(EndsEarly(file, run, fit));
  return {};
}

}  // namespace

SignalRun RecordsOf(const SignalRun& run, std::uint64_t first, std::uint64_t count) {
  SignalRun sub = run;
  first = std::min(first, run.records);
  sub.first_byte = run.first_byte + first * run.record_bytes;
  sub.records = std::min(count, run.records - first);
  sub.first_record = run.first_record + first;
  return sub;
}

Result<std::vector<std::int16_t>> ReadSignalRun(const RandomAccessFile& file,
                                                const SignalRun& run) {
  std::vector<std::int16_t> out;
  const std::uint64_t run_bytes = kSampleBytes * run.samples_per_record;
  if (run.records == 0 || run_bytes == 0) return out;
  if (auto fits = CheckFits(file, run); !fits) return std::unexpected(fits.error());

  out.resize(static_cast<std::size_t>(run.records * run.samples_per_record));
  std::int16_t* dst = out.data();
  const std::uint64_t gap = run.record_bytes - run_bytes;

  if (gap == 0) {
    // Contiguous samples: large reads straight through.
    ReadBuffer buf(std::min(kReadBytes, run.records * run_bytes));
    const std::uint64_t total = run.records * run_bytes;
    for (std::uint64_t done = 0; done < total;) {
      const std::uint64_t n = std::min<std::uint64_t>(buf.size(), total - done) & ~1ull;
      const std::uint64_t at = run.first_byte + done;
      if (auto read = file.ReadAt(at, std::span(buf.data(), n)); !read)
        return Fail(Unread(file, run, read, at, done / run_bytes));
      DecodeSamples(buf.data(), n / 2, dst + done / 2);
      done += n;
    }
    return out;
  }

  if (gap <= kMaxGapReadThrough) {
    // Several records per read, the bytes between runs read through and dropped.
    const std::uint64_t per_read = std::max<std::uint64_t>(1, kReadBytes / run.record_bytes);
    ReadBuffer buf((std::min(per_read, run.records) - 1) * run.record_bytes + run_bytes);
    for (std::uint64_t r = 0; r < run.records;) {
      const std::uint64_t k = std::min(per_read, run.records - r);
      const std::uint64_t n = (k - 1) * run.record_bytes + run_bytes;
      const std::uint64_t at = run.first_byte + r * run.record_bytes;
      if (auto read = file.ReadAt(at, std::span(buf.data(), n)); !read)
        return Fail(Unread(file, run, read, at, r));
      for (std::uint64_t j = 0; j < k; ++j) {
        DecodeSamples(buf.data() + j * run.record_bytes, run.samples_per_record, dst);
        dst += run.samples_per_record;
      }
      r += k;
    }
    return out;
  }

  // Runs far apart: one read per record, of the run only.
  ReadBuffer buf(run_bytes);
  for (std::uint64_t r = 0; r < run.records; ++r) {
    const std::uint64_t at = run.first_byte + r * run.record_bytes;
    if (auto read = file.ReadAt(at, std::span(buf.data(), run_bytes)); !read)
      return Fail(Unread(file, run, read, at, r));
    DecodeSamples(buf.data(), run.samples_per_record, dst);
    dst += run.samples_per_record;
  }
  return out;
}

std::vector<Result<std::vector<std::int16_t>>> ReadSignalRuns(const RandomAccessFile& file,
                                                              std::span<const SignalRun> runs) {
  std::vector<Result<std::vector<std::int16_t>>> out;
  // Runs of other records, or too few of a record's bytes to be worth reading all of them: one
  // after another.
  std::uint64_t wanted = 0;
  bool shared = !runs.empty();
  for (const SignalRun& run : runs) {
    wanted += kSampleBytes * run.samples_per_record;
    shared = shared && run.record_bytes == runs[0].record_bytes && run.records == runs[0].records;
  }
  if (runs.size() < 2 || !shared || runs[0].records == 0 ||
      runs[0].record_bytes > kMaxReadThroughFactor * wanted) {
    for (const SignalRun& run : runs) out.push_back(ReadSignalRun(file, run));
    return out;
  }

  // The runs the file holds, and the bytes of a record from the first of them to the end of the
  // last: [lo, hi) in the first record.
  const std::uint64_t records = runs[0].records, record_bytes = runs[0].record_bytes;
  std::uint64_t lo = UINT64_MAX, hi = 0;
  for (const SignalRun& run : runs) {
    if (run.samples_per_record == 0) {
      out.push_back(std::vector<std::int16_t>());
      continue;
    }
    if (auto fits = CheckFits(file, run); !fits) {
      out.push_back(std::unexpected(fits.error()));
      continue;
    }
    out.push_back(
        std::vector<std::int16_t>(static_cast<std::size_t>(records * run.samples_per_record)));
    lo = std::min(lo, run.first_byte);
    hi = std::max(hi, run.first_byte + kSampleBytes * run.samples_per_record);
  }
  if (lo >= hi) return out;

  // Several records per read, from lo in the first of them to hi in the last (which the file
  // holds: some run that fits ends there).
  const std::uint64_t per_read = std::max<std::uint64_t>(1, kReadBytes / record_bytes);
  ReadBuffer buf((std::min(per_read, records) - 1) * record_bytes + hi - lo);
  for (std::uint64_t r = 0; r < records;) {
    const std::uint64_t k = std::min(per_read, records - r);
    const std::uint64_t n = (k - 1) * record_bytes + hi - lo;
    const std::uint64_t at = lo + r * record_bytes;
    if (auto read = file.ReadAt(at, std::span(buf.data(), n)); !read) {
      for (std::size_t i = 0; i < runs.size(); ++i)
        if (out[i]) out[i] = Fail(Unread(file, runs[i], read, at, r));
      return out;
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (!out[i] || runs[i].samples_per_record == 0) continue;
      const std::uint64_t spr = runs[i].samples_per_record;
      std::int16_t* dst = out[i]->data() + r * spr;
      for (std::uint64_t j = 0; j < k; ++j, dst += spr)
        DecodeSamples(buf.data() + j * record_bytes + (runs[i].first_byte - lo), spr, dst);
    }
    r += k;
  }
  return out;
}

}  // namespace corvane::edf
