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
  if (const std::optional<double> rate = h.SignalRate(signal)) {
    o.rate = *rate;
    o.resampled = NeedsResampling(*rate, kRawRate);
  }
  return o;
}

// The count of one sample of a minus b, before clamping.
std::int64_t DifferenceAt(const ClockedSignal& a, const ClockedSignal& b, std::size_t i,
                          bool same_gain) {
  if (same_gain) return std::int64_t{a.samples[i]} - b.samples[i];
  const double pa = a.samples[i] * a.gain.scale + a.gain.offset;
  const double pb = b.samples[i] * b.gain.scale + b.gain.offset;
  const double counts = std::round((pa - pb) / a.gain.scale);
  return counts > 32767.0 ? 32768 : counts < -32768.0 ? -32769 : static_cast<std::int64_t>(counts);
}

// The samples of channel `src` made of signal `a` alone, its offset folded in when it has one
// that fits (a clamped sample is told of).
std::vector<std::int16_t> LoneSamples(FrontEnd& fe, const Source& src, const ClockedSignal& a) {
  const std::optional<std::int32_t> offset = FoldedOffset(a.gain);
  if (!offset || *offset == 0) return a.samples;
  std::vector<std::int16_t> out(a.samples.size());
  if (const std::size_t clamped = FoldOffset(a.samples, *offset, out); clamped > 0) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%zu %s outside the 16-bit range once the offset of its asymmetric range "
                  "(%d counts) is added, and %s clamped to it.",
                  clamped, clamped == 1 ? "sample lies" : "samples lie", static_cast<int>(*offset),
                  clamped == 1 ? "was" : "were");
    fe.ReportWarning("channel \"" + src.label + "\": " + text);
  }
  return out;
}

// The samples of channel `src`, minus its second signal when it has one; a clamped difference
// is told of.
std::vector<std::int16_t> ChannelSamples(FrontEnd& fe, const Source& src,
                                         const ClockedSignals& signals) {
  const ClockedSignal& a = signals.at(src.file, src.signal);
  if (!src.minus) return LoneSamples(fe, src, a);
  std::size_t clamped = 0;
  std::vector<std::int16_t> out = Difference(a, signals.at(src.file, *src.minus), &clamped);
  if (clamped > 0) {
    fe.ReportWarning("channel \"" + src.label + "\": " + std::to_string(clamped) +
                     " samples of the difference lie outside the 16-bit range and were clamped "
                     "to it.");
  }
  return out;
}

}  // namespace

std::optional<std::int32_t> FoldedOffset(const edf::EdfGain& gain) {
  if (gain.offset == 0) return 0;
  const double counts = std::round(gain.offset / gain.scale);
  if (!std::isfinite(counts) || counts < -32768.0 || counts > 32767.0) return std::nullopt;
  return static_cast<std::int32_t>(counts);
}

std::size_t FoldOffset(std::span<const std::int16_t> in, std::int32_t offset,
                       std::span<std::int16_t> out) {
  std::size_t clamped = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::int32_t v = std::int32_t{in[i]} + offset;
    if (v > 32767 || v < -32768) ++clamped;
    out[i] = static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
  }
  return clamped;
}

std::vector<std::int16_t> Difference(const ClockedSignal& a, const ClockedSignal& b,
                                     std::size_t* clamped) {
  const std::size_t n = std::min(a.samples.size(), b.samples.size());
  std::vector<std::int16_t> out(n);
  const bool same_gain = a.gain.scale == b.gain.scale && a.gain.offset == b.gain.offset;
  *clamped = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t v = DifferenceAt(a, b, i, same_gain);
    if (v > 32767 || v < -32768) {
      ++*clamped;
      v = v > 0 ? 32767 : -32768;
    }
    out[i] = static_cast<std::int16_t>(v);
  }
  return out;
}

ChannelSet AssembleChannels(FrontEnd& fe, const Headers& headers, const ChannelPlan& plan,
                            const ClockedSignals& signals) {
  ChannelSet set;
  for (const Source& src : plan.sources) {
    set.samples.push_back(ChannelSamples(fe, src, signals));
    set.labels.push_back(src.label);
    set.scales.push_back(signals.at(src.file, src.signal).gain.scale);
    const HeaderOf& e = headers.edfs[src.file];
    set.origins.push_back(
        {.file = e.file,
         .signal = OriginOf(e.header, src.signal),
         .minus = src.minus ? std::optional(OriginOf(e.header, *src.minus)) : std::nullopt});
  }
  return set;
}

void PadToEven(ChannelSet& set) {
  if (set.samples.size() % 2 == 0) return;
  set.labels.emplace_back();
  set.scales.push_back(raw::DUMMYSCALEFACTOR);
  set.padded = true;
}

std::expected<std::vector<SampleSpan>, Failure> PiecesOf(FrontEnd& fe, const ChannelSet& set,
                                                         std::vector<SampleSpan> pieces) {
  const std::size_t count = set.samples.size();
  if (count == 0 || count > 4) {
    fe.Print("wrong structure " + std::to_string(count));
    return std::unexpected(Silent(FailureKind::kWrongStructure));
  }
  if (!pieces.empty()) return pieces;
  const std::size_t n = set.samples.front().size();
  if (n < 1 || n > kMaxSamples) {
    fe.Print("size too big or too small");
    return std::unexpected(Silent(FailureKind::kSize));
  }
  return std::vector<SampleSpan>{{0, n}};
}

}  // namespace corvane::importer
