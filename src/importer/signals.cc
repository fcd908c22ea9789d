#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "edf/edf_reader.h"
#include "importer/stages.h"
#include "resample/resample.h"
#include "util/parallel.h"

namespace corvane::importer {

namespace {

// Brings one signal's samples to the recording's clock rate, keeping at most `max_out` of
// them. A signal sampled at another rate is resampled; one whose record duration is 0 or
// unreadable is taken as it is, with a warning added to `warnings`.
Result<void> ToClockRate(const std::filesystem::path& file, const edf::EdfHeader& h,
                         std::size_t signal, std::vector<std::int16_t>& samples,
                         std::size_t max_out, std::vector<std::string>* warnings) {
  if (samples.empty()) return {};
  const std::optional<double> rate = h.SignalRate(signal);
  if (!rate) {
    warnings->push_back(Quoted(file) +
                        ": the data record duration is 0 or cannot be read, so the sample rate is "
                        "unknown. Its samples are taken as they are, at " +
                        std::to_string(kRawRate) + " per second.");
    return {};
  }
  if (!NeedsResampling(*rate, kRawRate)) return {};
  auto resampled = Resample(samples, *rate, kRawRate, max_out);
  if (!resampled) return Fail(Quoted(file) + ": " + resampled.error().message);
  samples = *std::move(resampled);
  return {};
}

// One signal read and brought to the clock rate, with what the front end is to be told of it:
// made on any thread, told on the pass's own.
struct SignalRead {
  Result<ClockedSignal> signal = ClockedSignal{};
  std::vector<std::string> warnings;
};

// Signal `signal` of file `f`, whose samples as read are `samples`, with its gain, at the clock
// rate.
SignalRead ReadClocked(const HeaderOf& f, std::size_t signal,
                       Result<std::vector<std::int16_t>> samples, std::size_t max_out) {
  SignalRead r;
  auto gain = edf::ReadEDFGain(f.file, f.header, signal);
  if (!gain) {
    r.signal = std::unexpected(std::move(gain.error()));
    return r;
  }
  r.warnings = std::move(gain->warnings);
  ClockedSignal& s = *r.signal;
  s.gain = *std::move(gain);
  if (!samples) {
    r.signal = std::unexpected(std::move(samples.error()));
    return r;
  }
  s.samples = *std::move(samples);
  if (auto done = ToClockRate(f.file, f.header, signal, s.samples, max_out, &r.warnings); !done)
    r.signal = std::unexpected(done.error());
  return r;
}

// The signals the channels use, each once, in the order of first use.
std::vector<std::pair<std::size_t, std::size_t>> UsedSignals(const std::vector<Source>& sources) {
  std::vector<std::pair<std::size_t, std::size_t>> used;
  const auto use = [&](std::size_t file, std::size_t index) {
    const std::pair key{file, index};
    if (std::find(used.begin(), used.end(), key) == used.end()) used.push_back(key);
  };
  for (const Source& src : sources) {
    use(src.file, src.signal);
    if (src.minus) use(src.file, *src.minus);
  }
  return used;
}

// The samples of each `used` signal as read, each file's in one pass over the file.
std::vector<Result<std::vector<std::int16_t>>> ReadSamples(
    const Headers& headers, const std::vector<std::pair<std::size_t, std::size_t>>& used) {
  std::vector<Result<std::vector<std::int16_t>>> samples(used.size());
  for (std::size_t file = 0; file < headers.edfs.size(); ++file) {
    std::vector<std::size_t> indices, at;
    for (std::size_t i = 0; i < used.size(); ++i) {
      if (used[i].first != file) continue;
      indices.push_back(used[i].second);
      at.push_back(i);
    }
    if (indices.empty()) continue;
    const HeaderOf& e = headers.edfs[file];
    auto got = edf::ReadEDFSignals(e.file, e.header, indices);
    for (std::size_t j = 0; j < at.size(); ++j) samples[at[j]] = std::move(got[j]);
  }
  return samples;
}

}  // namespace

const ClockedSignal& ClockedSignals::at(std::size_t file, std::size_t signal) const {
  const std::pair key{file, signal};
  return signals[static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin())];
}

std::expected<ClockedSignals, Failure> ReadSignals(FrontEnd& fe, const Headers& headers,
                                                   const ChannelPlan& plan) {
  ClockedSignals out;
  out.keys = UsedSignals(plan.sources);
  std::vector<Result<std::vector<std::int16_t>>> samples = ReadSamples(headers, out.keys);
  std::vector<SignalRead> reads(out.keys.size());
  ForEachIndex(out.keys.size(), UsefulThreads(), [&](std::size_t i, std::size_t) {
    reads[i] = ReadClocked(headers.edfs[out.keys[i].first], out.keys[i].second,
                           std::move(samples[i]), plan.max_out);
  });
  for (SignalRead& read : reads) {
    for (const std::string& w : read.warnings) fe.ReportWarning(w);
    if (!read.signal) return std::unexpected(ReadFailure(headers.picked, read.signal.error()));
    out.signals.push_back(*std::move(read.signal));
  }
  return out;
}

}  // namespace corvane::importer
