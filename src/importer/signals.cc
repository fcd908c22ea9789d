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

// One signal being read: the input samples of it the plan's span needs, how they are brought
// to the clock rate (through `resampler`, or taken as they are), and those at the clock rate
// read and not yet dropped.
struct SignalRead {
  std::size_t file = 0;  // of Headers::edfs
  edf::EdfGain gain;
  std::vector<std::string> warnings;
  std::optional<Error> failed;  // the gain cannot be read, the rates converted, or a read failed
  edf::SignalRun run;
  std::size_t from = 0, to = 0;        // input samples from .. to - 1 are needed
  std::optional<Resampler> resampler;  // unset: the samples are taken as they are
  std::size_t length = 0;              // samples at the clock rate within the span
  // Samples at the clock rate held_from .. on, in `held` from `dropped` on: those before were
  // dropped, and are cut away once they are as many as the rest.
  std::vector<std::int16_t> held;
  std::size_t dropped = 0;
  std::size_t held_from = 0;

  std::size_t held_end() const { return held_from + held.size() - dropped; }
  // True while records of the signal remain to be read.
  bool reading() const { return !failed && from < to; }
  // The records from .. to - 1 reach.
  std::uint64_t first_record() const { return from / run.samples_per_record; }
  std::uint64_t end_record() const {
    return (to + run.samples_per_record - 1) / run.samples_per_record;
  }
};

// Records first .. of a file read at once: the samples of each signal of its block in them (or
// why they cannot be had).
struct Part {
  std::uint64_t first = 0;
  std::vector<edf::SignalRun> runs;
  std::vector<Result<std::vector<std::int16_t>>> got;
};

// Records of a file for the signals that need them, read in parts side by side and not yet
// taken.
struct Block {
  std::vector<SignalRead*> active;
  std::vector<Part> parts;  // in record order
};

// One file being read: its records next .. end - 1 still to be read by `signals`, and the
// block read ahead of them, if any.
struct FileRead {
  std::filesystem::path path;
  std::optional<RandomAccessFile> file;
  std::vector<std::size_t> signals;  // of SignalStream's signals
  std::uint64_t next = 0, end = 0;
  std::uint64_t record_bytes = 1;
  std::optional<Block> ahead;

  // True while a block remains to be taken.
  bool more() const { return ahead || next < end; }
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
    r.failed = std::move(gain.error());
    return r;
  }
  if (!gain->offset_warning.empty() && !(alone && FoldedOffset(*gain)))
    r.warnings.push_back(gain->offset_warning);
  r.warnings.insert(r.warnings.end(), gain->warnings.begin(), gain->warnings.end());
  r.gain = *std::move(gain);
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
    r.length = r.to - r.from;
    return r;
  }
  auto resampler = Resampler::Make(*rate, kRawRate, total, end);
  if (!resampler) {
    r.failed = Error{.code = 0, .message = Quoted(f.file) + ": " + resampler.error().message};
    return r;
  }
  if (auto skipped = resampler->SkipTo(span.first); !skipped) {
    r.failed = Error{.code = 0, .message = Quoted(f.file) + ": " + skipped.error().message};
    return r;
  }
  r.from = resampler->InputFrom(span.first);
  r.to = resampler->InputBefore(resampler->total_out());
  // Outputs are given as input is pushed: none when the span reads no input.
  r.length =
      r.from < r.to ? resampler->total_out() - std::min(span.first, resampler->total_out()) : 0;
  r.resampler = *std::move(resampler);
  return r;
}

// Takes the samples of records first .. of `r`'s signal, `block`, as far as it needs them.
void Take(SignalRead& r, std::uint64_t first, Result<std::vector<std::int16_t>> block) {
  if (r.failed) return;
  if (!block) {
    r.failed = std::move(block.error());
    return;
  }
  const auto at = static_cast<std::size_t>(first * r.run.samples_per_record);
  const std::size_t lo = std::max(r.from, at), hi = std::min(r.to, at + block->size());
  if (lo >= hi) return;
  const auto part = std::span<const std::int16_t>(*block).subspan(lo - at, hi - lo);
  if (!r.resampler) {
    r.held.insert(r.held.end(), part.begin(), part.end());
    return;
  }
  if (auto pushed = r.resampler->Push(part, &r.held); !pushed) r.failed = pushed.error();
}

// Drops the samples of `r` before `from`.
void DropBefore(SignalRead& r, std::size_t from) {
  if (from <= r.held_from) return;
  const std::size_t n = std::min(from, r.held_end()) - r.held_from;
  r.dropped += n;
  r.held_from += n;
  if (r.dropped < r.held.size() - r.dropped) return;
  r.held.erase(r.held.begin(), r.held.begin() + static_cast<std::ptrdiff_t>(r.dropped));
  r.dropped = 0;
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

// The files `reads` come from, each with the records its signals need.
std::vector<FileRead> FilesOf(const Headers& headers, const std::vector<SignalRead>& reads) {
  std::vector<FileRead> files(headers.edfs.size());
  for (std::size_t f = 0; f < files.size(); ++f) {
    files[f].path = headers.edfs[f].file;
    files[f].next = UINT64_MAX;
  }
  for (std::size_t i = 0; i < reads.size(); ++i) {
    FileRead& f = files[reads[i].file];
    if (f.signals.empty()) f.record_bytes = std::max<std::uint64_t>(1, reads[i].run.record_bytes);
    f.signals.push_back(i);
    if (!reads[i].reading()) continue;
    f.next = std::min(f.next, reads[i].first_record());
    f.end = std::max(f.end, reads[i].end_record());
  }
  return files;
}

}  // namespace

struct SignalStream::State {
  std::vector<std::filesystem::path> picked;
  std::vector<std::pair<std::size_t, std::size_t>> keys;  // (file, signal) of each
  std::vector<SignalRead> reads;
  std::vector<FileRead> files;
};

namespace {

// The next block of records of `f` for those of its signals that still read them, with
// nothing read yet; `f` moves past it. When the file cannot be opened, every signal reading from
// it fails and the block is empty.
Block NextBlock(FileRead& f, std::vector<SignalRead>& reads) {
  Block b;
  if (!f.file) {
    auto opened = RandomAccessFile::Open(f.path);
    if (!opened) {
      for (std::size_t i : f.signals)
        if (reads[i].reading()) reads[i].failed = opened.error();
      f.next = f.end;
      return b;
    }
    f.file.emplace(*std::move(opened));
  }
  const std::uint64_t per_block = std::max<std::uint64_t>(1, kBlockBytes / f.record_bytes);
  const std::uint64_t first = f.next, count = std::min(per_block, f.end - f.next);
  f.next += count;
  for (std::size_t i : f.signals) {
    SignalRead& s = reads[i];
    if (s.reading() && s.end_record() > first && s.first_record() < first + count)
      b.active.push_back(&s);
  }
  // Positioned reads of one file may run side by side: a block is read in as many parts as
  // there are cores.
  const std::uint64_t parts =
      RandomAccessFile::kConcurrentReads ? std::min<std::uint64_t>(count, UsefulThreads()) : 1;
  for (std::uint64_t k = 0; k < parts && !b.active.empty(); ++k) {
    Part& p = b.parts.emplace_back();
    p.first = first + count * k / parts;
    const std::uint64_t end = first + count * (k + 1) / parts;
    for (SignalRead* s : b.active) p.runs.push_back(edf::RecordsOf(s->run, p.first, end - p.first));
  }
  return b;
}

// Reads the samples of the signals of part `k` of `b` in one pass over its records.
void ReadPart(const FileRead& f, Block& b, std::size_t k) {
  b.parts[k].got = edf::ReadSignalRuns(*f.file, b.parts[k].runs);
}

// The samples of the `i`th signal of `b` in all its parts, or the first part's failure: one
// stretch for a resampler, which spreads its work over the threads a stretch at a time.
Result<std::vector<std::int16_t>> Joined(Block& b, std::size_t i) {
  if (b.parts.size() == 1) return std::move(b.parts[0].got[i]);
  std::vector<std::int16_t> all;
  for (Part& p : b.parts) {
    if (!p.got[i]) return std::move(p.got[i]);
    all.insert(all.end(), p.got[i]->begin(), p.got[i]->end());
  }
  return all;
}

// Hands each signal of `b` its samples: a resampler all of them at once, else part by part.
void TakeBlock(Block& b) {
  ForEachIndex(b.active.size(), UsefulThreads(), [&](std::size_t i, std::size_t) {
    SignalRead& r = *b.active[i];
    if (r.resampler) return Take(r, b.parts[0].first, Joined(b, i));
    for (Part& p : b.parts) Take(r, p.first, std::move(p.got[i]));
  });
}

// Takes the next block of `f` (the one read ahead, else one read now) while the parts of the
// block after it are read side by side: reading and resampling overlap. The signals to read are
// chosen before either starts, so neither touches what the other does.
void Advance(FileRead& f, std::vector<SignalRead>& reads) {
  if (!f.ahead) {
    Block& b = f.ahead.emplace(NextBlock(f, reads));
    ForEachIndex(b.parts.size(), b.parts.size(),
                 [&](std::size_t k, std::size_t) { ReadPart(f, b, k); });
  }
  Block now = *std::move(f.ahead);
  f.ahead.reset();
  if (f.next >= f.end) return TakeBlock(now);
  Block next = NextBlock(f, reads);
  ForEachIndex(1 + next.parts.size(), UsefulThreads(), [&](std::size_t i, std::size_t) {
    if (i == 0) {
      TakeBlock(now);
    } else {
      ReadPart(f, next, i - 1);
    }
  });
  f.ahead = std::move(next);
}

}  // namespace

SignalStream::SignalStream(std::unique_ptr<State> s) : s_(std::move(s)) {}
SignalStream::SignalStream(SignalStream&&) noexcept = default;
SignalStream& SignalStream::operator=(SignalStream&&) noexcept = default;
SignalStream::~SignalStream() = default;

std::expected<SignalStream, Failure> SignalStream::Open(FrontEnd& fe, const Headers& headers,
                                                        const ChannelPlan& plan) {
  auto s = std::make_unique<State>();
  s->picked = headers.picked;
  s->keys = UsedSignals(plan.sources);
  for (const auto& [file, signal] : s->keys) {
    s->reads.push_back(
        Prepare(headers.edfs[file], signal, plan.span, UsedAlone(plan.sources, {file, signal})));
    s->reads.back().file = file;
  }
  for (SignalRead& read : s->reads) {
    for (const std::string& w : read.warnings) fe.ReportWarning(w);
    if (read.failed) return std::unexpected(ReadFailure(headers.picked, *read.failed));
  }
  s->files = FilesOf(headers, s->reads);
  return SignalStream(std::move(s));
}

std::size_t SignalStream::index(std::size_t file, std::size_t signal) const {
  const std::pair key{file, signal};
  return static_cast<std::size_t>(std::find(s_->keys.begin(), s_->keys.end(), key) -
                                  s_->keys.begin());
}

std::size_t SignalStream::length(std::size_t i) const {
  return s_->reads[i].length;
}

const edf::EdfGain& SignalStream::gain(std::size_t i) const {
  return s_->reads[i].gain;
}

std::expected<void, Failure> SignalStream::Fill(std::size_t from, std::size_t end) {
  for (SignalRead& r : s_->reads) DropBefore(r, from);
  for (SignalRead& r : s_->reads) {
    FileRead& f = s_->files[r.file];
    const std::size_t need = std::min(end, r.length);
    while (!r.failed && r.held_end() < need && f.more()) Advance(f, s_->reads);
  }
  for (SignalRead& r : s_->reads) {
    DropBefore(r, from);
    if (r.failed) return std::unexpected(ReadFailure(s_->picked, *r.failed));
  }
  return {};
}

std::span<const std::int16_t> SignalStream::Samples(std::size_t i, std::size_t from,
                                                    std::size_t end) const {
  const SignalRead& r = s_->reads[i];
  const std::size_t lo = std::clamp(from, r.held_from, r.held_end());
  const std::size_t hi = std::clamp(std::min(end, r.length), lo, r.held_end());
  return std::span<const std::int16_t>(r.held).subspan(r.dropped + lo - r.held_from, hi - lo);
}

}  // namespace corvane::importer
