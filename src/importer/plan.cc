#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "importer/stages.h"
#include "importer/window.h"
#include "resample/resample.h"
#include "sites/sites.h"
#include "util/path_text.h"

namespace corvane::importer {

namespace {

// The number of samples a signal gives at the clock rate, from the header alone.
std::size_t ClockedLength(const edf::EdfHeader& h, std::size_t signal) {
  const std::size_t n = h.record_count > 0
                            ? static_cast<std::size_t>(h.record_count) *
                                  static_cast<std::size_t>(h.signals[signal].samples_per_record)
                            : 0;
  const std::optional<double> rate = h.SignalRate(signal);
  return rate && NeedsResampling(*rate, kRawRate) ? ResampledCount(n, *rate, kRawRate) : n;
}

// Without a choice of channels: every file gives at most one channel, its taken signal (the
// first that is not an annotation signal): the first EDF file always (its label may be empty),
// each further file only when that signal's label is not empty.
Result<std::vector<Source>> TakenSignals(const std::vector<HeaderOf>& edfs) {
  std::vector<Source> sources;
  for (std::size_t f = 0; f < edfs.size(); ++f) {
    auto k = sites::DefaultSignal(edfs[f].file, edfs[f].header, f == 0);
    if (!k) return std::unexpected(std::move(k.error()));
    if (!*k) continue;
    sources.push_back({.file = f,
                       .signal = **k,
                       .minus = std::nullopt,
                       .label = edfs[f].header.signals[**k].label});
  }
  return sources;
}

// The channels asked for, resolved against the headers. A channel that cannot be resolved
// fails with code kUnresolvedChannel.
Result<std::vector<Source>> ChosenSignals(FrontEnd& fe, const std::vector<HeaderOf>& edfs,
                                          const std::vector<sites::ChannelSpec>& specs) {
  std::vector<sites::FileSignals> signals;
  for (const HeaderOf& e : edfs) {
    sites::FileSignals fs{.file = PathToUtf8(e.file), .label_fields = {}};
    for (const edf::EdfSignalHeader& s : e.header.signals) fs.label_fields.push_back(s.sites);
    signals.push_back(std::move(fs));
  }
  std::vector<Source> sources;
  for (const sites::ChannelSpec& spec : specs) {
    auto got = sites::ResolveChannel(spec, signals);
    if (!got) return std::unexpected(got.error());
    for (const std::string& w : got->warnings) fe.ReportWarning(w);
    sources.push_back(
        {.file = got->file, .signal = got->signal, .minus = got->minus, .label = spec.name});
  }
  return sources;
}

std::string Thousands(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// A refusal from the headers: the diagnostic line, and the failure (kSize).
Failure Refused(FrontEnd& fe, std::string message, std::string hint) {
  fe.Print("size too big or too small");
  return {FailureKind::kSize, std::move(message), std::move(hint)};
}

// The samples of a first channel of `length` samples the window of `choice` holds, told of
// when it is cut at the end; refused when it starts past the end.
std::expected<SampleSpan, Failure> FitWindow(FrontEnd& fe, const std::filesystem::path& file,
                                             std::size_t length, const ImportChoice& choice,
                                             bool on_form) {
  bool cut = false;
  auto window = WindowOf(length, kRawRate, choice.start_s, choice.duration_s, &cut);
  if (!window) {
    return std::unexpected(Refused(fe, Quoted(file) + ": " + window.error().message,
                                   on_form ? "Set Start before the end of the recording."
                                           : "Give a --start before the end of the recording."));
  }
  if (cut) {
    fe.ReportWarning(Quoted(file) + ": the window runs past the end of the " +
                     "recording, so it is cut there: it holds " +
                     DurationText(static_cast<std::int64_t>(window->count / kRawRate)) + " from " +
                     DurationText(choice.start_s.value_or(0)) + ".");
  }
  return *window;
}

// The refusal of `span`, longer than one recording holds, of the first channel `label`.
Failure TooLong(FrontEnd& fe, const std::filesystem::path& file, const std::string& label,
                SampleSpan span, bool windowed, bool on_form) {
  const std::string what = windowed ? "the window asked for" : "the channel";
  return Refused(fe,
                 Quoted(file) + ": " + what + " \"" + label + "\" is " +
                     DurationText(static_cast<std::int64_t>(span.count / kRawRate)) + " long (" +
                     Thousands(span.count) + " samples at " + std::to_string(kRawRate) +
                     " per second), longer than the 1:30:00 (" + Thousands(kMaxSamples) +
                     " samples) one recording holds. Nothing was read or written.",
                 on_form ? "Import a part of it with Start and Duration (for example 0 and "
                           "1:30:00), or all of it as consecutive recordings of 90 minutes with "
                           "\"Split into 90-minute recordings\"."
                         : "Import a part of it with --start and --duration (for example --start "
                           "0 --duration 1:30:00), or all of it as consecutive recordings of 90 "
                           "minutes with --split.");
}

// A length in clock samples as users read it: "0:00:17 (4,352 samples)".
std::string LengthText(std::size_t samples) {
  return DurationText(static_cast<std::int64_t>(samples / kRawRate)) + " (" + Thousands(samples) +
         (samples == 1 ? " sample)" : " samples)");
}

// The length of channel `src` at the clock rate, from the header alone: a difference is as long
// as the shorter of its two signals.
std::size_t SourceLength(const Headers& headers, const Source& src) {
  const edf::EdfHeader& h = headers.edfs[src.file].header;
  std::size_t length = ClockedLength(h, src.signal);
  if (src.minus) length = std::min(length, ClockedLength(h, *src.minus));
  return length;
}

// What happens to channel `k` of `length` samples in a recording of `plan.span` whose first
// channel is `first_length` long: it ends before the recording does, or is cut where the
// recording ends (the first channel's end); empty when neither.
std::string LengthFate(const ChannelPlan& plan, std::size_t k, std::size_t length,
                       std::size_t first_length) {
  const Source& src = plan.sources[k];
  const std::string channel = "channel " + std::to_string(k) + " \"" + src.label + "\"";
  const std::size_t end = plan.span.first + plan.span.count;
  if (length < end) {
    return channel + " ends " + LengthText(end - length) +
           " before the recording does, and holds no samples after that";
  }
  if (length > first_length && end == first_length) {
    return channel + " is cut where the recording ends, leaving out its last " +
           LengthText(length - first_length);
  }
  return {};
}

// Tells when the files of the recording differ in length: each file's length (of its first
// channel) and what is done with each channel of another file than the first channel's that
// does not fit the recording: it ends early, or it is cut.
void WarnOfLengths(FrontEnd& fe, const Headers& headers, const ChannelPlan& plan) {
  const std::size_t first_file = plan.sources.front().file;
  const std::size_t first_length = SourceLength(headers, plan.sources.front());
  std::vector<std::string> fates;
  for (std::size_t k = 1; k < plan.sources.size(); ++k) {
    if (plan.sources[k].file == first_file) continue;
    std::string fate = LengthFate(plan, k, SourceLength(headers, plan.sources[k]), first_length);
    if (!fate.empty()) fates.push_back(std::move(fate));
  }
  if (fates.empty()) return;
  std::string text = "the files of this recording differ in length:";
  std::vector<std::size_t> told;
  for (const Source& src : plan.sources) {
    if (std::find(told.begin(), told.end(), src.file) != told.end()) continue;
    text += std::string(told.empty() ? " " : ", ") + Quoted(headers.edfs[src.file].file) + " " +
            LengthText(SourceLength(headers, src));
    told.push_back(src.file);
  }
  text += " at " + std::to_string(kRawRate) + " per second. The recording takes its length from " +
          Quoted(headers.edfs[first_file].file) + ", the file of its first channel: ";
  for (std::size_t i = 0; i < fates.size(); ++i) text += (i == 0 ? "" : "; ") + fates[i];
  fe.ReportWarning(text + ".");
}

}  // namespace

std::expected<ChannelPlan, Failure> PlanChannels(FrontEnd& fe, const Headers& headers,
                                                 const std::vector<sites::ChannelSpec>& specs,
                                                 const ImportChoice& choice, bool on_form) {
  auto sources =
      specs.empty() ? TakenSignals(headers.edfs) : ChosenSignals(fe, headers.edfs, specs);
  if (!sources) return std::unexpected(ReadFailure(headers.picked, sources.error()));
  ChannelPlan plan;
  plan.sources = *std::move(sources);
  if (plan.sources.empty()) return plan;

  // The recording's length is its first channel's.
  const Source& first = plan.sources.front();
  const HeaderOf& first_edf = headers.edfs[first.file];
  const std::size_t length = SourceLength(headers, first);
  const bool windowed = choice.start_s || choice.duration_s;
  plan.windowed = windowed || choice.split;
  plan.span = {0, length};
  if (plan.windowed) {
    auto span = FitWindow(fe, first_edf.file, length, choice, on_form);
    if (!span) return std::unexpected(span.error());
    plan.span = *span;
  }
  if (plan.span.count > kMaxSamples && !choice.split)
    return std::unexpected(TooLong(fe, first_edf.file, first.label, plan.span, windowed, on_form));
  WarnOfLengths(fe, headers, plan);
  plan.max_out = plan.windowed ? plan.span.first + plan.span.count : kMaxSamples + 1;
  if (choice.split) plan.pieces = SplitSpan({0, plan.span.count}, kMaxSamples);
  return plan;
}

}  // namespace corvane::importer
