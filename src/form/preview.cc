/*
 * Reads a short stretch of a resolved channel for the form's preview, and the length of a
 * recording already written. ReadPreview checks the channel's indexes and limits the time asked
 * for, SignalTrace turns seconds into sample positions and stored counts into physical values, and
 * ReadSpan fetches just the data records involved. For a difference, both signals are read
 * separately, each at its own rate, and then subtracted.
 */
#include "form/form.h"

#include <algorithm>
#include <cmath>

#include "edf/edf_reader.h"
#include "edf/edf_samples.h"
#include "raw/length.h"
#include "util/path_text.h"
#include "util/random_access_file.h"

namespace corvane::form {

namespace {

// Samples [first, first + count) of one signal, read from the records that hold them only.
Result<std::vector<std::int16_t>> ReadSpan(const RandomAccessFile& file, const edf::EdfHeader& h,
                                           std::size_t signal, std::size_t first,
                                           std::size_t count) {
  const auto per_record =
      static_cast<std::size_t>(std::max<std::int64_t>(h.signals[signal].samples_per_record, 0));
  const auto records = static_cast<std::size_t>(std::max<std::int64_t>(h.record_count, 0));
  // Keeps the divisions below from dividing by zero; nothing to read gives an empty result, not a
  // failure.
  if (per_record == 0 || records == 0 || count == 0) return std::vector<std::int16_t>();
  const std::size_t first_record = first / per_record;
  if (first_record >= records) return std::vector<std::int16_t>();
  // Rounds up so that a partly needed last record is included. With 200 samples a record, first
  // 500 and count 300, the records are 2 up to but not including 4, that is samples 400 to 799.
  const std::size_t last_record = std::min(records, (first + count + per_record - 1) / per_record);
  edf::SignalRun run = h.Run(signal);
  // Moves the signal's run on by whole records and cuts it to those that overlap the span.
  run.first_byte += run.record_bytes * first_record;
  run.records = last_record - first_record;
  auto samples = edf::ReadSignalRun(file, run);
  if (!samples) return std::unexpected(samples.error());
  // Drops the samples before `first` in its record: 500 - 400 = 100 in the example above. The
  // limit to the size read keeps the subtraction for `take` from wrapping below zero.
  const std::size_t skip = std::min(first - first_record * per_record, samples->size());
  const std::size_t take = std::min(count, samples->size() - skip);
  return std::vector<std::int16_t>(samples->begin() + static_cast<std::ptrdiff_t>(skip),
                                   samples->begin() + static_cast<std::ptrdiff_t>(skip + take));
}

// One signal's physical values for a preview, at its own rate.
Result<Trace> SignalTrace(const RandomAccessFile& file, const PickedFile& f, std::size_t signal,
                          std::int64_t start_s, std::int64_t seconds) {
  const std::optional<double> rate = f.header.SignalRate(signal);
  if (!rate || *rate <= 0) {
    return Fail(PathToUtf8(f.path) +
                ": the data record duration is 0 or cannot be read, so no time can be shown");
  }
  auto gain = edf::ReadEDFGain(f.path, f.header, signal);
  if (!gain) return std::unexpected(gain.error());
  const auto first = static_cast<std::size_t>(std::llround(static_cast<double>(start_s) * *rate));
  const auto count = static_cast<std::size_t>(std::llround(static_cast<double>(seconds) * *rate));
  auto counts = ReadSpan(file, f.header, signal, first, count);
  if (!counts) return std::unexpected(counts.error());
  Trace t;
  t.rate = *rate;
  t.values.reserve(counts->size());
  for (std::int16_t c : *counts)
    t.values.push_back(static_cast<float>(c * gain->scale + gain->offset));
  return t;
}

// The difference `a` - `b` at a's rate, b taken at the nearest earlier sample.
Trace Difference(const Trace& a, const Trace& b) {
  Trace d;
  d.rate = a.rate;
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    // With a at 200 Hz and b at 100 Hz, sample 5 of a meets 2.5, cut to sample 2 of b.
    const auto j = static_cast<std::size_t>(static_cast<double>(i) * b.rate / a.rate);
    // Where b ends first, the difference ends with it.
    if (j >= b.values.size()) break;
    d.values.push_back(a.values[i] - b.values[j]);
  }
  return d;
}

}  // namespace

Result<Trace> ReadPreview(const PickedFiles& picked, const sites::ResolvedChannel& channel,
                          std::int64_t start_s, std::int64_t seconds) {
  // The channel's indexes are used unchecked from here on, so they are tested against `picked`
  // first.
  if (channel.file >= picked.files.size()) return Fail("no such file among those picked");
  const PickedFile& f = picked.files[channel.file];
  if (channel.signal >= f.header.signals.size() ||
      (channel.minus && *channel.minus >= f.header.signals.size()))
    return Fail(PathToUtf8(f.path) + ": no such signal");
  // A negative start would not survive the cast to an unsigned sample position; it is read as 0.
  start_s = std::max<std::int64_t>(start_s, 0);
  // At most a minute is read, however much is asked for.
  seconds = std::clamp<std::int64_t>(seconds, 0, 60);
  auto file = RandomAccessFile::Open(f.path);
  if (!file) return Fail(file.error());
  auto a = SignalTrace(*file, f, channel.signal, start_s, seconds);
  // Hands back either the failure or, for a channel of one signal, the finished trace.
  if (!a || !channel.minus) return a;
  auto b = SignalTrace(*file, f, *channel.minus, start_s, seconds);
  if (!b) return std::unexpected(b.error());
  return Difference(*a, *b);
}

Result<std::int64_t> WrittenSeconds(const std::filesystem::path& path) {
  auto info = raw::rawinfo(path, 0);
  if (!info || info->clock_rate == 0)
    return Fail(PathToUtf8(path) + ": the recording's length cannot be read");
  // Adding the rate less one rounds up: at 256 per second, 2561 samples give 2816 / 256 = 11
  // seconds, while 2560 give 10.
  return static_cast<std::int64_t>((info->samples + info->clock_rate - 1) / info->clock_rate);
}

}  // namespace corvane::form
