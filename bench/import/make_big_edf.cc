// corvane-bench-make-edf OUT.edf: writes the benchmark's input, 90 minutes of 32 signals at
// 256 Hz in one-second records (5400 records, about 88 MB). Signal 1 holds a 10 Hz rhythm, the
// others distinct patterns; the samples are deterministic.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "util/coding.h"
#include "util/file.h"

namespace {

// Builds the fixed-width text header in memory, then appends one record at a time through a single
// writer, committing only after the last record. The constants feed both the header and the sample
// loops, so the declared layout and the data agree. Each record is 32 × 256 × 2 = 16384 bytes.
constexpr int kSignals = 32;
constexpr int kRate = 256;
constexpr int kRecords = 90 * 60;

// Cuts text longer than width and pads shorter text with spaces, so exactly width bytes are added
// and later fields keep their offsets.
void PutField(corvane::Bytes* out, const std::string& text, std::size_t width) {
  const std::size_t n = std::min(text.size(), width);
  out->insert(out->end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  out->insert(out->end(), width - n, ' ');
}

corvane::Bytes Header() {
  corvane::Bytes h;
  PutField(&h, "0", 8);
  PutField(&h, "BENCH-0001 M 02-AUG-1951 Bench_Subject", 80);
  PutField(&h, "Startdate 16-SEP-2015 BENCH X corvane_bench", 80);
  PutField(&h, "16.09.15", 8);
  PutField(&h, "20.35.00", 8);
  // Header size in bytes: 256 fixed plus 256 per signal, here 256 × 33 = 8448. The field widths
  // below must keep adding up to it.
  PutField(&h, std::to_string(256 * (1 + kSignals)), 8);
  PutField(&h, "", 44);
  PutField(&h, std::to_string(kRecords), 8);
  PutField(&h, "1", 8);
  PutField(&h, std::to_string(kSignals), 4);
  // EDF groups the signal header by field, all labels first, then all transducers, so these loops
  // cannot be merged into one per signal.
  for (int s = 0; s < kSignals; ++s) PutField(&h, "EEG S" + std::to_string(s + 1), 16);
  for (int s = 0; s < kSignals; ++s) PutField(&h, "AgAgCl electrode", 80);
  for (int s = 0; s < kSignals; ++s) PutField(&h, "uV", 8);
  for (int s = 0; s < kSignals; ++s) PutField(&h, "-500", 8);
  for (int s = 0; s < kSignals; ++s) PutField(&h, "500", 8);
  for (int s = 0; s < kSignals; ++s) PutField(&h, "-2047", 8);
  for (int s = 0; s < kSignals; ++s) PutField(&h, "2047", 8);
  for (int s = 0; s < kSignals; ++s) PutField(&h, "HP:0.5Hz LP:70Hz", 80);
  for (int s = 0; s < kSignals; ++s) PutField(&h, std::to_string(kRate), 8);
  for (int s = 0; s < kSignals; ++s) PutField(&h, "", 32);
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  // An option is never taken as the file to write: --help and -h print the usage, any other
  // word starting with "-" is a usage error.
  const bool help =
      argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (help) {
    std::printf("usage: corvane-bench-make-edf OUT.edf\n");
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: corvane-bench-make-edf OUT.edf\n");
    return 2;
  }
  auto w = corvane::AtomicFileWriter::Create(argv[1]);
  if (!w) {
    std::fprintf(stderr, "%s\n", w.error().message.c_str());
    return 1;
  }
  if (!w->Append(Header())) return 1;
  corvane::Bytes record;
  for (int r = 0; r < kRecords; ++r) {
    record.clear();
    for (int s = 0; s < kSignals; ++s) {
      for (int i = 0; i < kRate; ++i) {
        const double t = r + static_cast<double>(i) / kRate;
        // The remainder keeps the other signals within -2000..1999, inside the declared ±2047.
        // With s = 1, r = 0, i = 1001: 4004 % 4000 - 2000 = -1996. The largest product, 1382399 ×
        // 34, still fits a 32-bit int.
        const double v = s == 0 ? 200 * std::sin(2 * std::numbers::pi * 10 * t)
                                : ((r * kRate + i) * (s + 3)) % 4000 - 2000;
        corvane::PutInt16(&record, static_cast<std::int16_t>(std::lround(v)));
      }
    }
    if (!w->Append(record)) {
      std::fprintf(stderr, "%s: write failed\n", argv[1]);
      return 1;
    }
  }
  if (auto done = w->Commit(); !done) {
    std::fprintf(stderr, "%s\n", done.error().message.c_str());
    return 1;
  }
  return 0;
}
