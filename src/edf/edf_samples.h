// Reading one signal's samples out of the data records of an EDF file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "util/error.h"
#include "util/random_access_file.h"

namespace corvane::edf {

// Where one signal's samples lie: in each of `records` consecutive records of `record_bytes`
// bytes, `samples_per_record` 16-bit little-endian samples, the first record's at `first_byte`.
struct SignalRun {
  std::uint64_t first_byte = 0;
  std::uint64_t record_bytes = 0;
  std::uint64_t samples_per_record = 0;
  std::uint64_t records = 0;
  std::uint64_t first_record = 0;  // the file's record the run starts at (0 first), for messages
};

// Records `first` .. `first` + `count` - 1 of `run` (as far as it holds them), as a run of
// their own.
SignalRun RecordsOf(const SignalRun& run, std::uint64_t first, std::uint64_t count);

// The run's samples in record order. Fails, naming the file and the byte offset, when the file
// ends before the last record's samples; that is checked before anything is allocated. Reads
// only the run's bytes (plus, between runs that lie close together, the bytes between them) in
// large reads, so memory stays near the size of the result.
Result<std::vector<std::int16_t>> ReadSignalRun(const RandomAccessFile& file, const SignalRun& run);

// What ReadSignalRun gives for each of `runs`, in that order; each run fails or not on its own.
// Runs of the same records that together hold a fair share of their bytes are read in one pass
// over the records, in large reads; others one after another.
std::vector<Result<std::vector<std::int16_t>>> ReadSignalRuns(const RandomAccessFile& file,
                                                              std::span<const SignalRun> runs);

}  // namespace corvane::edf
