/*
 * Turns the planned sources into 16-bit channels and describes them for the later steps.
 * ChannelReader resolves each source to one signal, or to a pair to subtract, and Read then
 * delivers any window of all channels, folding offsets in, taking differences and adding up the
 * clamped samples. AssembleChannels copies lengths, labels, scales and origins into a ChannelSet,
 * in the order of the plan's sources, so one index means the same channel everywhere. TellClamped
 * reports the reader's running totals, so it has the full counts only once the reading is done.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "importer/stages.h"
#include "raw/layout.h"
#include "resample/resample.h"

namespace corvane::importer {

namespace {

// Signal `signal` of `h`, as a channel's summary tells of it.
SignalOrigin OriginOf(const edf::EdfHeader& h, std::size_t signal) {
  SignalOrigin o;
  o.index = signal;
  o.label = h.signals[signal].sites;
  // Without a known rate, the rate and the resampled mark keep their defaults.
  if (const std::optional<double> rate = h.SignalRate(signal)) {
    o.rate = *rate;
    o.resampled = NeedsResampling(*rate, kRawRate);
  }
  return o;
}

// The count of one sample a minus b, before clamping.
std::int64_t DifferenceAt(std::int16_t a, const edf::EdfGain& ga, std::int16_t b,
                          const edf::EdfGain& gb, bool same_gain) {
  // Equal gains cancel: the offsets drop out and the scale divides away, so plain integer
  // subtraction is exact.
  if (same_gain) return std::int64_t{a} - b;
  const double pa = a * ga.scale + ga.offset;
  const double pb = b * gb.scale + gb.offset;
  // The result is in counts of a's scale with no offset left, which is why ChannelReader::scale
  // reports the first signal's scale. With scales 0.5 and 0.25 and no offsets, a = 100 and b = 40
  // are 50 and 10, and the difference of 40 becomes 80 counts.
  const double counts = std::round((pa - pb) / ga.scale);
  // Values out of range become the nearest integer just outside it. That keeps the cast within
  // range, and Clamp16 still sees and counts them.
  return counts > 32767.0 ? 32768 : counts < -32768.0 ? -32769 : static_cast<std::int64_t>(counts);
}

// What became of `clamped` samples of a signal alone once its offset (`offset` counts) was
// added.
std::string FoldClampedText(std::size_t clamped, std::int32_t offset) {
  char text[200];
  std::snprintf(text, sizeof text,
                "%zu %s outside the 16-bit range once the offset of its asymmetric range "
                "(%d counts) is added, and %s clamped to it.",
                clamped, clamped == 1 ? "sample lies" : "samples lie", static_cast<int>(offset),
                clamped == 1 ? "was" : "were");
  return text;
}

}  // namespace

// Adds to the counter and does not reset it, so callers start it at zero and pass it through a
// whole loop.
std::int16_t Clamp16(std::int64_t v, std::size_t* clamped) {
  if (v >= -32768 && v <= 32767) return static_cast<std::int16_t>(v);
  ++*clamped;
  return v > 0 ? 32767 : -32768;
}

std::optional<std::int32_t> FoldedOffset(const edf::EdfGain& gain) {
  if (gain.offset == 0) return 0;
  // Expresses the offset in counts, so that (count + offset) * scale gives the physical value with
  // no separate offset: scale 0.5 and offset 100 give 200 counts. A result that is not finite or
  // does not fit 16 bits gives nullopt.
  const double counts = std::round(gain.offset / gain.scale);
  if (!std::isfinite(counts) || counts < -32768.0 || counts > 32767.0) return std::nullopt;
  return static_cast<std::int32_t>(counts);
}

std::size_t FoldOffset(std::span<const std::int16_t> in, std::int32_t offset,
                       std::span<std::int16_t> out) {
  std::size_t clamped = 0;
  for (std::size_t i = 0; i < in.size(); ++i)
    out[i] = Clamp16(std::int64_t{in[i]} + offset, &clamped);
  return clamped;
}

std::size_t Difference(std::span<const std::int16_t> a, const edf::EdfGain& ga,
                       std::span<const std::int16_t> b, const edf::EdfGain& gb,
                       std::span<std::int16_t> out) {
  const bool same_gain = ga.scale == gb.scale && ga.offset == gb.offset;
  std::size_t clamped = 0;
  // The length of `out` drives the loop, so both inputs must hold at least that many samples.
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = Clamp16(DifferenceAt(a[i], ga, b[i], gb, same_gain), &clamped);
  return clamped;
}

ChannelReader::ChannelReader(SignalStream signals, const std::vector<Source>& sources)
    : signals_(std::move(signals)), clamped_(sources.size()) {
  for (const Source& src : sources) {
    // The parameter has been moved from by now, so the lookups go through signals_.
    const std::size_t a = signals_.index(src.file, src.signal);
    const std::optional<std::size_t> b =
        src.minus ? std::optional(signals_.index(src.file, *src.minus)) : std::nullopt;
    inputs_.push_back({a, b});
    // A difference needs no offset here, because DifferenceAt already applies both signals'
    // offsets.
    offsets_.push_back(b ? 0 : FoldedOffset(signals_.gain(a)).value_or(0));
    // A difference ends with the shorter of its two signals.
    lengths_.push_back(b ? std::min(signals_.length(a), signals_.length(*b)) : signals_.length(a));
  }
}

std::expected<void, Failure> ChannelReader::Read(std::size_t from, std::size_t end,
                                                 std::vector<std::vector<std::int16_t>>* out) {
  // Fill must come before Samples for the same window. On failure, `out` and the clamped totals
  // stay as they were.
  if (auto filled = signals_.Fill(from, end); !filled) return filled;
  out->resize(inputs_.size());
  for (std::size_t c = 0; c < inputs_.size(); ++c) {
    const auto [a, b] = inputs_[c];
    // Both ends are cut to the channel's length before subtracting, so a window past the end gives
    // 0 and not an unsigned wrap. For a length of 150, the window 100 to 200 gives 50 samples and
    // 200 to 300 gives none.
    const std::size_t n = std::min(end, lengths_[c]) - std::min(from, lengths_[c]);
    std::vector<std::int16_t>& got = (*out)[c];
    const std::span<const std::int16_t> sa = signals_.Samples(a, from, from + n);
    if (!b && offsets_[c] == 0) {
      got.assign(sa.begin(), sa.end());
      continue;
    }
    got.resize(n);
    if (!b) {
      // Totals grow over successive windows, so a window read twice has its clamped samples
      // counted twice.
      clamped_[c] += FoldOffset(sa, offsets_[c], got);
      continue;
    }
    clamped_[c] += Difference(sa, signals_.gain(a), signals_.Samples(*b, from, from + n),
                              signals_.gain(*b), got);
  }
  return {};
}

double ChannelReader::scale(std::size_t c) const {
  return signals_.gain(inputs_[c].first).scale;
}

ChannelSet AssembleChannels(const Headers& headers, const ChannelPlan& plan,
                            const ChannelReader& reader) {
  ChannelSet set;
  for (std::size_t c = 0; c < plan.sources.size(); ++c) {
    const Source& src = plan.sources[c];
    set.lengths.push_back(reader.lengths()[c]);
    set.labels.push_back(src.label);
    set.scales.push_back(reader.scale(c));
    const HeaderOf& e = headers.edfs[src.file];
    set.origins.push_back(
        {.file = e.file,
         .signal = OriginOf(e.header, src.signal),
         .minus = src.minus ? std::optional(OriginOf(e.header, *src.minus)) : std::nullopt});
  }
  return set;
}

void TellClamped(FrontEnd& fe, const ChannelSet& set, const ChannelReader& reader) {
  for (std::size_t c = 0; c < reader.clamped().size(); ++c) {
    const std::size_t clamped = reader.clamped()[c];
    if (clamped == 0) continue;
    if (!reader.differenced(c)) {
      fe.ReportWarning("channel \"" + set.labels[c] +
                       "\": " + FoldClampedText(clamped, reader.offset(c)));
      continue;
    }
    fe.ReportWarning("channel \"" + set.labels[c] + "\": " + std::to_string(clamped) +
                     " samples of the difference lie outside the 16-bit range and were clamped "
                     "to it.");
  }
}

void PadToEven(ChannelSet& set) {
  // The padding channel gets a label and a scale but no length, so lengths.size() remains the
  // number of real channels: three channels end with four labels and three lengths. A second call
  // would therefore pad again.
  if (set.lengths.size() % 2 == 0) return;
  set.labels.emplace_back();
  set.scales.push_back(raw::DUMMYSCALEFACTOR);
  set.padded = true;
}

std::expected<std::vector<SampleSpan>, Failure> PiecesOf(FrontEnd& fe, const ChannelSet& set,
                                                         std::vector<SampleSpan> pieces) {
  const std::size_t count = set.lengths.size();
  if (count == 0 || count > 4) {
    fe.Print("wrong structure " + std::to_string(count));
    // The reason has just been printed, so the failure itself is a silent one.
    return std::unexpected(Silent(FailureKind::kWrongStructure));
  }
  // Pieces already chosen pass through unchanged; the size check below applies only when the whole
  // recording becomes a single piece.
  if (!pieces.empty()) return pieces;
  const std::size_t n = set.lengths.front();
  if (n < 1 || n > kMaxSamples) {
    fe.Print("size too big or too small");
    return std::unexpected(Silent(FailureKind::kSize));
  }
  return std::vector<SampleSpan>{{0, n}};
}

}  // namespace corvane::importer
