#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "edf/edf_reader.h"
#include "edf/edf_samples.h"
#include "importer/stages.h"
#include "resample/resample.h"
#include "resample/resampler.h"
#include "util/parallel.h"
#include "util/random_access_file.h"

namespace corvane::importer {

namespace {

// Bytes of data records read at once: the records of a block are read, brought to the clock
// rate and dropped before the next block is read.
constexpr std::uint64_t kBlockBytes = 4 << 20;

// One signal being read: the input samples of it the plan's span needs, and how they are
// brought to the clock rate (through `resampler`, or taken as they are).
struct SignalRead {
  Result<ClockedSignal> signal = ClockedSignal{};
  std::vector<std::string> warnings;
  edf::SignalRun run;
  std::size_t from = 0, to = 0;        // input samples from .. to - 1 are needed
  std::optional<Resampler> resampler;  // unset: the samples are taken as they are
  std::optional<Error> unconvertible;  // the rates cannot be converted
};

// Decides, from the header alone, which input samples of signal `signal` of `f` give the clock
// rate samples [span.first, span.first + span.count). A signal sampled at another rate is
// resampled; one whose record duration is 0 or unreadable is taken as it is, with a warning.
// An asymmetric range is told of unless the signal makes a channel `alone` and its offset is
// folded into that channel's counts.
SignalRead Prepare(const HeaderOf& f, std::size_t signal, SampleSpan span, bool alone) {
  SignalRead r;
  auto gain = edf::ReadEDFGain(f.file, f.header, signal);
  if (!gain) {
    r.signal = std::unexpected(std::move(gain.error()));
    return r;
  }
  if (!gain->offset_warning.empty() && !(alone && FoldedOffset(*gain)))
    r.warnings.push_back(gain->offset_warning);
  r.warnings.insert(r.warnings.end(), gain->warnings.begin(), gain->warnings.end());
  r.signal->gain = *std::move(gain);
  r.run = f.header.Run(signal);
  const std::size_t total = static_cast<std::size_t>(r.run.records * r.run.samples_per_record);
  if (total == 0) return r;
  const std::size_t end = span.first + span.count;
  const std::optional<double> rate = f.header.SignalRate(signal);
  if (!rate) {
    r.warnings.push_back(Quoted(f.file) +
                         ": the data record duration is 0 or cannot be read, so the sample rate "
                         "is unknown. Its samples are taken as they are, at " +
                         std::to_string(kRawRate) + " per second.");
  }
  if (!rate || !NeedsResampling(*rate, kRawRate)) {
    r.from = std::min(span.first, total);
    r.to = std::min(end, total);
    return r;
  }
  auto resampler = Resampler::Make(*rate, kRawRate, total, end);
  if (!resampler) {
    r.unconvertible =
        Error{.code = 0, .message = Quoted(f.file) + ": " + resampler.error().message};
    return r;
  }
  if (auto skipped = resampler->SkipTo(span.first); !skipped) {
    r.unconvertible = Error{.code = 0, .message = Quoted(f.file) + ": " + skipped.error().message};
    return r;
  }
  r.from = resampler->InputFrom(span.first);
  r.to = resampler->InputBefore(resampler->total_out());
  r.signal->samples.reserve(resampler->total_out() - std::min(span.first, resampler->total_out()));
  r.resampler = *std::move(resampler);
  return r;
}

// Takes the samples of records first .. of `r`'s signal, `block`, as far as it needs them.
void Take(SignalRead& r, std::uint64_t first, Result<std::vector<std::int16_t>> block) {
  if (!r.signal) return;
  if (!block) {
    r.signal = std::unexpected(std::move(block.error()));
    return;
  }
  const auto at = static_cast<std::size_t>(first * r.run.samples_per_record);
  const std::size_t lo = std::max(r.from, at), hi = std::min(r.to, at + block->size());
  if (lo >= hi) return;
  const auto part = std::span<const std::int16_t>(*block).subspan(lo - at, hi - lo);
  std::vector<std::int16_t>& out = r.signal->samples;
  if (!r.resampler) {
    out.insert(out.end(), part.begin(), part.end());
    return;
  }
  if (auto pushed = r.resampler->Push(part, &out); !pushed) r.signal = Fail(pushed.error());
}

// True when `r` still reads records.
bool Reading(const SignalRead& r) {
  return r.signal && !r.unconvertible && r.from < r.to;
}

// Reads the records of file `e` that `reads` (its signals) need, a block at a time, each block
// of every signal in one pass over its records.
void ReadFile(const HeaderOf& e, std::vector<SignalRead*> reads) {
  std::uint64_t lo = UINT64_MAX, hi = 0;
  for (const SignalRead* r : reads) {
    if (!Reading(*r)) continue;
    const std::uint64_t spr = r->run.samples_per_record;
    lo = std::min<std::uint64_t>(lo, r->from / spr);
    hi = std::max<std::uint64_t>(hi, (r->to + spr - 1) / spr);
  }
  if (lo >= hi) return;
  auto file = RandomAccessFile::Open(e.file);
  if (!file) {
    for (SignalRead* r : reads)
      if (Reading(*r)) r->signal = std::unexpected(file.error());
    return;
  }
  const std::uint64_t record_bytes = std::max<std::uint64_t>(1, reads.front()->run.record_bytes);
  const std::uint64_t per_block = std::max<std::uint64_t>(1, kBlockBytes / record_bytes);
  for (std::uint64_t r = lo; r < hi; r += per_block) {
    const std::uint64_t k = std::min(per_block, hi - r);
    std::vector<SignalRead*> active;
    std::vector<edf::SignalRun> runs;
    for (SignalRead* s : reads) {
      if (!Reading(*s)) continue;
      active.push_back(s);
      runs.push_back(edf::RecordsOf(s->run, r, k));
    }
    if (active.empty()) return;
    auto got = edf::ReadSignalRuns(*file, runs);
    ForEachIndex(active.size(), UsefulThreads(),
                 [&](std::size_t i, std::size_t) { Take(*active[i], r, std::move(got[i])); });
  }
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

// True when signal (file, signal) makes a channel alone, not as part of a difference.
bool UsedAlone(const std::vector<Source>& sources, std::pair<std::size_t, std::size_t> key) {
  return std::any_of(sources.begin(), sources.end(), [&](const Source& src) {
    return !src.minus && src.file == key.first && src.signal == key.second;
  });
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
  std::vector<SignalRead> reads(out.keys.size());
  for (std::size_t i = 0; i < out.keys.size(); ++i)
    reads[i] = Prepare(headers.edfs[out.keys[i].first], out.keys[i].second, plan.span,
                       UsedAlone(plan.sources, out.keys[i]));
  for (std::size_t file = 0; file < headers.edfs.size(); ++file) {
    std::vector<SignalRead*> of_file;
    for (std::size_t i = 0; i < out.keys.size(); ++i)
      if (out.keys[i].first == file) of_file.push_back(&reads[i]);
    if (!of_file.empty()) ReadFile(headers.edfs[file], std::move(of_file));
  }
  for (SignalRead& read : reads) {
    for (const std::string& w : read.warnings) fe.ReportWarning(w);
    if (read.signal && read.unconvertible) read.signal = std::unexpected(*read.unconvertible);
    if (!read.signal) return std::unexpected(ReadFailure(headers.picked, read.signal.error()));
    out.signals.push_back(*std::move(read.signal));
  }
  return out;
}

}  // namespace corvane::importer
