/*
 * Reads a RAW recording into a Python dict, whole or as a time window. Without start and stop,
 * ReadRaw loads all counts at once and Counts lays them out as a matrix. With either, ReadSlice
 * reads the head, opens each channel, lets WindowOf turn seconds into a half-open sample range,
 * and has WindowCounts read just that range. Both paths share Fields for the rest of the dict, and
 * failures leave as a thrown ModuleError.
 */
#include "read_raw.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "errors.h"
#include "importer/exit_status.h"
#include "raw/data_chain.h"
#include "raw/recording.h"
#include "util/path_text.h"
#include "util/text.h"

namespace py = pybind11;

namespace corvane::python {

namespace {

// pybind11 decodes a std::string as UTF-8 when it makes a Python str, so a raw Latin-1 byte above
// 127 could make that conversion fail.
std::string Text(std::string_view latin1) {
  return Latin1ToUtf8(latin1);
}

// Only the invalid-version code becomes "not_raw"; any other error code is reported as
// "unreadable" with the read-failed status.
ModuleError ReadError(const Error& error) {
  if (error.code == raw::kInvalidVersion) {
    return {"not_raw", error.message, "Give a RAW recording (.raw) of version 104 to 110.",
            raw::kInvalidVersion};
  }
  return {"unreadable", error.message,
          "Check that the file exists, can be read and is whole, then read it again.",
          raw::kReadFailed};
}

py::array_t<std::int16_t> Counts(const std::vector<std::vector<std::int16_t>>& channels) {
  std::size_t samples = 0;
  for (const auto& c : channels) samples = std::max(samples, c.size());
  // The new array's memory is not initialised, so the loop below has to write every cell, padding
  // included.
  py::array_t<std::int16_t> counts({channels.size(), samples});
  auto view = counts.mutable_unchecked<2>();
  for (std::size_t c = 0; c < channels.size(); ++c)
    for (std::size_t i = 0; i < samples; ++i)
      view(static_cast<py::ssize_t>(c), static_cast<py::ssize_t>(i)) =
          i < channels[c].size() ? channels[c][i] : std::int16_t{0};
  return counts;
}

// Counts read a bounded block at a time.
constexpr std::size_t kCountsPerRead = 1 << 16;

// Samples [first, end) of every channel.
struct Window {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
};

ModuleError UsageError(const std::string& path, const std::string& what, std::string hint) {
  return {"usage", path + ": " + what, std::move(hint), importer::kExitUsage};
}

// Nine significant digits without trailing zeros: 0.1 gives "0.1 s". The longest such number fits
// well within the buffer.
std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g s", s);
  return text;
}

// The index of the first sample at or after `seconds` at `rate` per second; a time within a
// millionth of a sample of one is that sample.
double SampleAt(double seconds, std::uint16_t rate) {
  // At rate 100, 0.07 s multiplies to slightly more than 7 in floating point; a plain ceil would
  // give sample 8, the tolerance gives 7. A time truly between samples moves up: 0.015 s is 1.5,
  // so sample 2.
  const double x = seconds * rate;
  const double nearest = std::round(x);
  return std::abs(x - nearest) < 1e-6 ? nearest : std::ceil(x);
}

// The samples of `samples` at `rate` per second from `start_s` up to before `stop_s`; throws
// the usage error of a time outside them, or of a window without a sample.
Window WindowOf(const std::string& path, std::optional<double> start_s,
                std::optional<double> stop_s, std::uint64_t samples, std::uint16_t rate) {
  // Built before the zero-rate check below, hence the guard on the division.
  const std::string length = "the recording lasts " + Seconds(rate ? double(samples) / rate : 0) +
                             " (" + std::to_string(samples) + " samples at " +
                             std::to_string(rate) + " per second)";
  const std::string range =
      "Give start and stop in seconds from 0 to the recording's length, "
      "or None for the beginning and the end.";
  // This has to come first: every comparison with NaN is false, so NaN would pass the later range
  // checks and reach the cast to an integer.
  for (auto [value, name] : {std::pair{start_s, "start"}, std::pair{stop_s, "stop"}}) {
    if (value && !std::isfinite(*value))
      throw UsageError(path, std::string(name) + " " + Seconds(*value) + " is not a time.", range);
  }
  if (rate == 0) {
    throw UsageError(path,
                     "the recording states a clock rate of 0, so it cannot be sliced by time.",
                     "Read it whole: leave start and stop as None.");
  }
  if (start_s && stop_s && *stop_s <= *start_s) {
    throw UsageError(path,
                     "stop " + Seconds(*stop_s) + " is not after start " + Seconds(*start_s) + ".",
                     "Give a stop greater than the start, or None for the end.");
  }
  Window w{0, samples};
  if (start_s) {
    const double first = SampleAt(*start_s, rate);
    // The sign is tested on the seconds because a tiny negative start rounds to sample 0. For 1000
    // samples at 100 per second, a start of 10 s gives index 1000 and is refused, as no sample
    // lies there.
    if (*start_s < 0 || first >= static_cast<double>(samples)) {
      throw UsageError(
          path, "start " + Seconds(*start_s) + " lies outside the recording: " + length + ".",
          range);
    }
    w.first = static_cast<std::uint64_t>(first);
  }
  if (stop_s) {
    const double end = SampleAt(*stop_s, rate);
    // The end is exclusive, so it may equal the sample count: with 1000 samples at 100 per second,
    // a stop of 10 s is accepted and 10.001 s, which rounds up to 1001, is not.
    if (*stop_s <= 0 || end > static_cast<double>(samples)) {
      throw UsageError(
          path, "stop " + Seconds(*stop_s) + " lies outside the recording: " + length + ".", range);
    }
    w.end = static_cast<std::uint64_t>(end);
  }
  // A stop after the start can still enclose no sample: at rate 100, 0.011 s and 0.019 s both
  // become index 2.
  if (w.end <= w.first) {
    throw UsageError(path,
                     "no sample lies from " + Seconds(start_s.value_or(0)) + " up to before " +
                         Seconds(stop_s.value_or(0)) + " at " + std::to_string(rate) +
                         " per second.",
                     "Give a window at least one sample long (1/" + std::to_string(rate) + " s).");
  }
  return w;
}

// Channels x the samples of `window`, a channel that ends before it padded with zeros, each
// read from its first data block in the window.
py::array_t<std::int16_t> WindowCounts(std::vector<raw::ChannelCounts>& channels, Window window) {
  const std::uint64_t width = window.end - window.first;
  py::array_t<std::int16_t> counts({static_cast<std::uint64_t>(channels.size()), width});
  std::int16_t* out = counts.mutable_data();
  // Zeroing everything first means a channel that ends early needs no padding step; the rest of
  // its row is already right.
  std::fill(out, out + channels.size() * width, std::int16_t{0});
  std::vector<std::int16_t> block;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    // Rows are contiguous, one per channel, so channel c starts c * width values in.
    std::int16_t* row = out + c * width;
    channels[c].Seek(window.first);
    // The step uses the size of the block just read. A width of 100,000 takes reads of 65,536 and
    // 34,464 if the channel fills them.
    for (std::uint64_t done = 0; done < width; done += block.size()) {
      auto read = channels[c].Read(std::min<std::uint64_t>(kCountsPerRead, width - done), &block);
      if (!read) throw ReadError(read.error());
      // The end of the channel; without this break an empty block would advance nothing and the
      // loop would never finish.
      if (block.empty()) break;
      std::copy(block.begin(), block.end(), row + done);
    }
  }
  return counts;
}

// The fields of `rec` but its counts.
py::dict Fields(const raw::Recording& rec) {
  py::list sites, events;
  for (const std::string& s : rec.sites) sites.append(Text(s));
  // An event without text gives None, which stays distinct from an empty string.
  for (const raw::Event& e : rec.events)
    events.append(
        py::make_tuple(e.kind, e.time, e.text ? py::object(py::str(Text(*e.text))) : py::none()));
  py::dict d;
  // Given no base object, the array copies the scales, so it does not depend on the lifetime of
  // rec.
  d["scales"] = py::array_t<double>(static_cast<py::ssize_t>(rec.scales.size()), rec.scales.data());
  d["sites"] = sites;
  d["clock_rate"] = rec.clock_rate;
  d["client_code"] = Text(rec.client_code);
  d["client_name"] = Text(rec.client_name);
  // Zero becomes an empty string instead of a string holding a NUL character.
  d["sex"] = rec.sex == 0 ? std::string() : Text(std::string(1, static_cast<char>(rec.sex)));
  d["birth_day"] = rec.birth_day;
  d["start_day"] = rec.start_day;
  d["start_seconds"] = rec.start_seconds;
  d["events"] = events;
  d["version"] = rec.version;
  return d;
}

// The slice of the recording in `file` from `start_s` up to before `stop_s`, its counts read
// from the data blocks that hold them.
py::dict ReadSlice(const std::string& path, const RandomAccessFile& file,
                   std::optional<double> start_s, std::optional<double> stop_s) {
  auto rec = raw::ReadRecordingHead(file);
  if (!rec) throw ReadError(rec.error());
  std::vector<raw::ChannelCounts> channels;
  std::uint64_t samples = 0;
  for (std::size_t c = 0; c < rec->scales.size(); ++c) {
    auto counts = raw::ChannelCounts::Open(file, c);
    if (!counts) throw ReadError(counts.error());
    // The longest channel sets the recording's length, so a window may reach past the end of a
    // shorter one.
    samples = std::max(samples, counts->size());
    channels.push_back(std::move(*counts));
  }
  const Window window = WindowOf(path, start_s, stop_s, samples, rec->clock_rate);
  py::dict d = Fields(*rec);
  d["counts"] = WindowCounts(channels, window);
  d["first_sample"] = window.first;
  return d;
}

}  // namespace

py::dict ReadRaw(const std::string& path, std::optional<double> start_s,
                 std::optional<double> stop_s) {
  auto file = RandomAccessFile::Open(PathFromUtf8(path));
  // The open error is rewrapped with the read-failed code so that ReadError reports it as
  // "unreadable".
  if (!file) throw ReadError(Error{raw::kReadFailed, file.error().message});
  // Tests whether a time was given, not its value: a start of 0 also takes the slice path, with
  // its checks on the clock rate and range.
  if (start_s || stop_s) return ReadSlice(path, *file, start_s, stop_s);
  auto rec = raw::ReadRecording(*file);
  if (!rec) throw ReadError(rec.error());
  py::dict d = Fields(*rec);
  d["counts"] = Counts(rec->counts);
  d["first_sample"] = 0;
  return d;
}

}  // namespace corvane::python
