/*
 * Turns picked EDF files, and the texts given for channel rows and time fields, into checked
 * choices, and reads short stretches of signal for preview. DescribePicked reads the headers and
 * builds the PickedFiles that the row, length and preview functions take. ResolveRows matches row
 * texts against it, ChannelsForRows turns the resulting rows into channel specs, and RowsLength
 * gives a length that CheckWindow can test a time window against. Channels name their file by its
 * index in picked.files, which picked.signals shares, so the two lists must stay in step. Bad
 * input comes back as an error Result or as a reason text inside the choice.
 */
#include "converter/picked.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>

#include "converter/pass.h"
#include "converter/window.h"
#include "edf/edf_samples.h"
#include "raw/length.h"
#include "sites/sites.h"
#include "util/path_text.h"
#include "util/random_access_file.h"
#include "util/text.h"

namespace corvane::converter {

using sites::CanonicalName;
using sites::DefaultSignal;
using sites::kCommonSites;
using sites::ParseChannelSpec;
using sites::ResolveChannel;
using sites::SitesAvailable;

namespace {

// The rate of a signal's samples; nullopt when the record duration is 0 or unreadable.
std::optional<double> SignalRate(const edf::EdfHeader& h, std::size_t signal) {
  const std::optional<double> d = h.record_duration;
  // Negative, infinite and NaN durations are turned away too, so callers can divide by the rate or
  // multiply with it. A record of 2560 samples lasting 10 seconds gives 256.
  if (!d || !std::isfinite(*d) || *d <= 0) return std::nullopt;
  return static_cast<double>(h.signals[signal].samples_per_record) / *d;
}

std::string FirstLine(std::string_view text) {
  // Without a newline, find returns npos and substr keeps the whole text.
  return std::string(text.substr(0, text.find('\n')));
}

// "LABEL" of one signal, or "LABEL - LABEL" of a difference, and the file it is in.
std::string Origin(const PickedFiles& picked, const ResolvedChannel& c) {
  const FileSignals& f = picked.signals[c.file];
  std::string text(Strip(f.label_fields[c.signal]));
  if (c.minus) text += " - " + std::string(Strip(f.label_fields[*c.minus]));
  return text + " of " + picked.files[c.file].name;
}

// Samples [first, first + count) of one signal, read from the records that hold them only.
Result<std::vector<std::int16_t>> ReadSpan(const RandomAccessFile& file, const edf::EdfHeader& h,
                                           std::size_t signal, std::size_t first,
                                           std::size_t count) {
  const auto per_record =
      static_cast<std::size_t>(std::max<std::int64_t>(h.signals[signal].samples_per_record, 0));
  // EDF allows a record count of -1 for "unknown"; clamping it to 0 makes the span empty instead
  // of wrapping to a huge unsigned number.
  const auto records = static_cast<std::size_t>(std::max<std::int64_t>(h.record_count, 0));
  if (per_record == 0 || records == 0 || count == 0) return std::vector<std::int16_t>();
  const std::size_t first_record = first / per_record;
  if (first_record >= records) return std::vector<std::int16_t>();
  // Rounds up to the record after the last one needed, capped at the end of the file. With 256
  // samples per record, first 300 and count 500, the records run from 1 up to but not including 4,
  // which hold samples 256 to 1023.
  const std::size_t last_record = std::min(records, (first + count + per_record - 1) / per_record);
  // A data record stores its signals one after another with two bytes per sample, so the samples
  // of the earlier signals give this signal's offset inside each record.
  std::int64_t before = 0;
  for (std::size_t i = 0; i < signal; ++i) before += h.signals[i].samples_per_record;
  edf::SignalRun run;
  run.record_bytes = static_cast<std::uint64_t>(h.RecordBytes());
  run.first_byte =
      static_cast<std::uint64_t>(h.header_bytes + 2 * before) + run.record_bytes * first_record;
  run.samples_per_record = per_record;
  run.records = last_record - first_record;
  auto samples = edf::ReadSignalRun(file, run);
  if (!samples) return std::unexpected(samples.error());
  // Drops the samples ahead of `first` in its record: 300 - 256 = 44 in the example above, after
  // which 500 are taken. Both numbers are limited by what was read, so a span that runs past the
  // end comes back shorter rather than failing.
  const std::size_t skip = std::min(first - first_record * per_record, samples->size());
  const std::size_t take = std::min(count, samples->size() - skip);
  return std::vector<std::int16_t>(samples->begin() + static_cast<std::ptrdiff_t>(skip),
                                   samples->begin() + static_cast<std::ptrdiff_t>(skip + take));
}

// One signal's physical values for a preview, at its own rate.
Result<Trace> SignalTrace(const RandomAccessFile& file, const PickedFile& f, std::size_t signal,
                          std::int64_t start_s, std::int64_t seconds) {
  const std::optional<double> rate = SignalRate(f.header, signal);
  if (!rate || *rate <= 0) {
    return Fail(PathToUtf8(f.path) +
                ": the data record duration is 0 or cannot be read, so no time can be shown");
  }
  auto gain = edf::ReadEDFGain(f.path, f.header, signal);
  if (!gain) return std::unexpected(gain.error());
  // Seconds become sample indices at the signal's own rate, rounded to the nearest sample because
  // the rate need not be a whole number.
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

}  // namespace

// Builds the description file by file. An error in one file ends the whole call, while a file
// whose header comes back empty is skipped, so an index into picked.files can differ from the
// index in `files`.
Result<PickedFiles> DescribePicked(const std::vector<std::filesystem::path>& files) {
  PickedFiles picked;
  for (const std::filesystem::path& path : files) {
    auto header = edf::ReadEDFHeader(path);
    if (!header) return std::unexpected(std::move(header.error()));
    if (!*header) continue;
    PickedFile f;
    f.path = path;
    f.name = PathToUtf8(path.filename());
    f.header = **std::move(header);
    const edf::EdfHeader& h = f.header;
    f.signal_count = h.signals.size();
    if (h.record_count > 0 && h.record_duration && std::isfinite(*h.record_duration) &&
        *h.record_duration > 0) {
      // Fractions of a second are cut off: 3 records of 2.5 seconds give 7.
      f.seconds =
          static_cast<std::int64_t>(static_cast<double>(h.record_count) * *h.record_duration);
    }
    FileSignals fs{.file = PathToUtf8(path), .label_fields = {}};
    std::optional<std::size_t> first_ordinary;
    for (std::size_t k = 0; k < h.signals.size(); ++k) {
      const edf::EdfSignalHeader& s = h.signals[k];
      // Added before annotation signals are skipped, so that a position in label_fields stays
      // equal to the signal's index in the header.
      fs.label_fields.push_back(s.sites);
      if (edf::IsAnnotationSignal(s.sites)) continue;
      if (!first_ordinary) first_ordinary = k;
      const std::string label(Strip(s.sites));
      if (label.empty()) continue;
      std::string name = CanonicalName(label);
      if (name.empty()) name = label;
      std::string text = name + "=" + label;
      // The same label in several signals or files is offered once, at the place where it was
      // first seen.
      if (std::find(picked.by_label.begin(), picked.by_label.end(), text) == picked.by_label.end())
        picked.by_label.push_back(std::move(text));
    }
    // The channel this file gives when none is chosen, as the pass takes it.
    const std::size_t index = picked.files.size();
    // The index counts kept files only, so the first file that has a header is the one treated as
    // first, even when skipped files came before it.
    auto taken = DefaultSignal(path, h, index == 0);
    if (!taken) return std::unexpected(std::move(taken.error()));
    // Taken from the first signal that is not an annotation, which need not be the default
    // channel. It stays unset when the file holds annotations only.
    if (first_ordinary) f.rate = SignalRate(h, *first_ordinary);
    // A file without a default adds no entry, so row N of the defaults is not always file N; each
    // entry carries its own file index.
    if (*taken) {
      picked.defaults.push_back(
          {.file = index, .signal = **taken, .label = h.signals[**taken].label});
    }
    picked.signals.push_back(std::move(fs));
    picked.files.push_back(std::move(f));
  }
  // Sites are listed in the order of kCommonSites, not of the files, and the break keeps a site
  // found in several files from being added again.
  for (std::string_view site : kCommonSites) {
    for (const FileSignals& fs : picked.signals) {
      const std::vector<std::string> available = SitesAvailable(fs);
      if (std::find(available.begin(), available.end(), site) != available.end()) {
        picked.sites.emplace_back(site);
        break;
      }
    }
  }
  return picked;
}

std::string FileLine(const PickedFile& file) {
  std::string line = file.name + ": " + DurationText(file.seconds) + ", ";
  if (file.rate) {
    char rate[32];
    // Six significant digits without trailing zeros: 256 prints as "256 Hz" and 100/3 as "33.3333
    // Hz".
    std::snprintf(rate, sizeof rate, "%.6g Hz", *file.rate);
    line += rate;
  } else {
    line += "rate unknown";
  }
  line +=
      ", " + std::to_string(file.signal_count) + (file.signal_count == 1 ? " signal" : " signals");
  return line;
}

// ResolveRows compares a row's text with this result to tell whether the row was left alone, so
// what a row shows as its default must come from here.
std::string DefaultText(const PickedFiles& picked, std::size_t row) {
  if (row >= picked.defaults.size()) return std::string(kNoChannel);
  const DefaultChannel& d = picked.defaults[row];
  const std::string label(Strip(picked.signals[d.file].label_fields[d.signal]));
  return label.empty() ? "(default)" : label + " (default)";
}

// Works in two passes, because whether a default row needs an explicit spec depends on all the
// other rows. The first pass resolves each row by itself; the second runs only when some row
// differs from its default.
std::vector<RowChoice> ResolveRows(const PickedFiles& picked,
                                   const std::vector<std::string>& texts) {
  std::vector<RowChoice> rows;
  bool all_default = true;
  for (std::size_t row = 0; row < texts.size(); ++row) {
    RowChoice r;
    const std::string text(Strip(texts[row]));
    const std::string default_text = DefaultText(picked, row);
    r.at_default = text == default_text;
    // A row beyond the defaults can also be at its default, with the "no channel" text; the size
    // test sends it on to the next branch.
    if (r.at_default && row < picked.defaults.size()) {
      const DefaultChannel& d = picked.defaults[row];
      r.kind = RowChoice::Kind::kDefault;
      r.stored = d.label;
      r.source = ResolvedChannel{.file = d.file, .signal = d.signal, .minus = {}, .warnings = {}};
      r.spec = d.label + "=" + std::string(Strip(picked.signals[d.file].label_fields[d.signal]));
    } else if (text.empty() || text == kNoChannel) {
      r.kind = RowChoice::Kind::kNone;
    } else {
      r.kind = RowChoice::Kind::kChannel;
      r.spec = text;
      auto spec = ParseChannelSpec(text);
      // A text that does not parse is turned into the same Result type as a failed lookup, so one
      // branch below stores the reason for both. A row that fails keeps no source.
      auto got = spec ? ResolveChannel(*spec, picked.signals)
                      : Result<ResolvedChannel>(std::unexpected(spec.error()));
      if (got) {
        r.stored = spec->name;
        r.source = *std::move(got);
      } else {
        r.reason = got.error().message;
      }
    }
    if (r.source)
      r.description =
          (r.stored.empty() ? "(no label)" : r.stored) + ": " + Origin(picked, *r.source);
    all_default = all_default && r.at_default;
    rows.push_back(std::move(r));
  }
  // With every row at its default, ChannelsForRows returns no specs, so the defaults never have to
  // be found again by label.
  if (all_default) return rows;
  // The defaults among chosen channels: asked for by NAME=LABEL, which must find that signal.
  for (RowChoice& r : rows) {
    if (r.kind != RowChoice::Kind::kDefault) continue;
    auto spec = ParseChannelSpec(r.spec);
    auto got = spec ? ResolveChannel(*spec, picked.signals)
                    : Result<ResolvedChannel>(std::unexpected(spec.error()));
    // The lookup must land on the very signal the default stands for. If signals 0 and 2 share a
    // label and the default is signal 2, a lookup that returns signal 0 would convert the wrong
    // channel, so the row gets a reason instead. Its source and description stay set.
    if (!got || got->file != r.source->file || got->signal != r.source->signal || got->minus) {
      r.reason = "channel \"" + r.stored +
                 "\": this default cannot be asked for by its label beside the channels chosen "
                 "in other rows (" +
                 (got ? "an earlier signal has the same label" : FirstLine(got.error().message)) +
                 ").\nChoose the signal by NAME=LABEL or a site, or set every row back to its "
                 "default.";
    }
  }
  return rows;
}

std::vector<std::string> ChannelsForRows(const std::vector<RowChoice>& rows) {
  std::vector<std::string> specs;
  // An empty list stands for the defaults. One changed row is enough to make the default rows be
  // spelled out as well.
  if (std::all_of(rows.begin(), rows.end(), [](const RowChoice& r) { return r.at_default; }))
    return specs;
  for (const RowChoice& r : rows) {
    // Only the kind is tested, so a row that carries a reason still adds its spec; callers have to
    // look at the reasons themselves.
    if (r.kind != RowChoice::Kind::kNone) specs.push_back(r.spec);
  }
  return specs;
}

std::optional<std::int64_t> RowsLength(const PickedFiles& picked,
                                       const std::vector<RowChoice>& rows) {
  for (const RowChoice& r : rows) {
    // The first row with a resolved source decides, even if later rows come from longer or shorter
    // files.
    if (r.source) return picked.files[r.source->file].seconds;
  }
  return std::nullopt;
}

WindowChoice CheckWindow(std::string_view start, std::string_view duration,
                         std::optional<std::int64_t> length_s) {
  WindowChoice w;
  // The pointers let one loop fill both fields of w. Start comes first, so when both texts are
  // unreadable the reason speaks of Start.
  for (auto [text, seconds, what] : {std::tuple{Strip(start), &w.start_s, "Start"},
                                     std::tuple{Strip(duration), &w.duration_s, "Duration"}}) {
    if (text.empty()) continue;
    *seconds = ParseTimeText(text);
    if (!*seconds) {
      w.reason = std::string(what) + " \"" + std::string(text) +
                 "\" is not a time: give whole seconds (600) or h:mm:ss (1:30:00).";
      return w;
    }
  }
  if (w.duration_s && *w.duration_s == 0) {
    w.reason = "Duration is 0: give a duration of at least one second, or leave it empty.";
    return w;
  }
  // Without a known length the texts are still checked for form, but the window cannot be placed
  // and no resulting length is set.
  if (!length_s) return w;
  bool cut = false;
  // The length is converted to samples at the recording's clock rate: 90 seconds become 23040.
  auto span = WindowOf(static_cast<std::size_t>(std::max<std::int64_t>(*length_s, 0)) * kRawRate,
                       kRawRate, w.start_s, w.duration_s, &cut);
  if (!span) {
    w.reason = span.error().message + ": set Start before the end of the recording.";
    return w;
  }
  w.seconds = static_cast<std::int64_t>(span->count / kRawRate);
  return w;
}

bool LongerThanOneRecording(std::int64_t seconds) {
  // Exactly 90 minutes still fits: 5400 * 256 equals kMaxSamples, while 5401 seconds is too long.
  // The test for a positive value comes first because a negative one would turn huge in the
  // unsigned cast.
  return seconds > 0 && static_cast<std::uint64_t>(seconds) * kRawRate > kMaxSamples;
}

Result<Trace> ReadPreview(const PickedFiles& picked, const ResolvedChannel& channel,
                          std::int64_t start_s, std::int64_t seconds) {
  if (channel.file >= picked.files.size()) return Fail("no such file among those picked");
  const PickedFile& f = picked.files[channel.file];
  // Both indices are tested before use because the channel is passed in separately from `picked`
  // and may not belong to it.
  if (channel.signal >= f.header.signals.size() ||
      (channel.minus && *channel.minus >= f.header.signals.size()))
    return Fail(PathToUtf8(f.path) + ": no such signal");
  start_s = std::max<std::int64_t>(start_s, 0);
  // Limits a preview to one minute, which bounds how much is read and held in memory.
  seconds = std::clamp<std::int64_t>(seconds, 0, 60);
  auto file = RandomAccessFile::Open(f.path);
  if (!file) return Fail(file.error());
  auto a = SignalTrace(*file, f, channel.signal, start_s, seconds);
  // Returns at once for an error or a plain channel; only a difference needs the second signal,
  // which is read from the same file.
  if (!a || !channel.minus) return a;
  auto b = SignalTrace(*file, f, *channel.minus, start_s, seconds);
  if (!b) return std::unexpected(b.error());
  // The difference at the first signal's rate, the second taken at the nearest earlier sample.
  Trace d;
  d.rate = a->rate;
  for (std::size_t i = 0; i < a->values.size(); ++i) {
    // The cast drops the fraction, which picks the earlier sample: with rates 256 and 128, i = 5
    // gives 2.5 and so j = 2.
    const auto j = static_cast<std::size_t>(static_cast<double>(i) * b->rate / a->rate);
    // When the second signal runs out first, the difference ends there.
    if (j >= b->values.size()) break;
    d.values.push_back(a->values[i] - b->values[j]);
  }
  return d;
}

Result<std::int64_t> WrittenSeconds(const std::filesystem::path& path) {
  auto info = raw::rawinfo(path, 0);
  if (!info || info->clock_rate == 0)
    return Fail(PathToUtf8(path) + ": the recording's length cannot be read");
  // Rounds a started second up: 2561 samples at 256 give 11. The check for a clock rate of 0 above
  // also guards this division.
  return static_cast<std::int64_t>((info->samples + info->clock_rate - 1) / info->clock_rate);
}

}  // namespace corvane::converter
