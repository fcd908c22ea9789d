/*
 * Turns the texts of the form's channel rows into resolved channels, and those into the channel
 * list for the pass and the recording's length. ResolveRows first resolves each row alone; if any
 * row has left its default, it then checks that the remaining defaults can also be found by label.
 * ChannelsForRows makes the same all-at-default test, so the two must stay in agreement. Indexes
 * in the results point into the `picked` they were resolved against, so both must be kept
 * together.
 */
#include "form/form.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "importer/pass.h"
#include "resample/resample.h"
#include "sites/sites.h"
#include "util/text.h"

namespace corvane::form {

namespace {

std::string FirstLine(std::string_view text) {
  // Without a line break, find gives npos and the whole text is kept.
  return std::string(text.substr(0, text.find('\n')));
}

// "LABEL" of one signal, or "LABEL - LABEL" of a difference, and the file it is in.
std::string Origin(const PickedFiles& picked, const sites::ResolvedChannel& c) {
  // Relies on `picked.signals` and `picked.files` sharing one index.
  const sites::FileSignals& f = picked.signals[c.file];
  std::string text(Strip(f.label_fields[c.signal]));
  if (c.minus) text += " - " + std::string(Strip(f.label_fields[*c.minus]));
  return text + " of " + picked.files[c.file].name;
}

// "200 Hz" of signal `signal` of `f`; "rate unknown" when its file gives none.
std::string RateText(const PickedFile& f, std::size_t signal) {
  const std::optional<double> rate = f.header.SignalRate(signal);
  if (!rate) return "rate unknown";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g Hz", *rate);
  return text;
}

bool Resampled(const PickedFile& f, std::size_t signal) {
  const std::optional<double> rate = f.header.SignalRate(signal);
  // An unknown rate counts as not resampled, since there is nothing to compare.
  return rate && NeedsResampling(*rate, importer::kRawRate);
}

// "C3-A1 = EEG C3-REF − EEG A1-REF, 200 Hz, resampled to 256 Hz": the stored label, the
// signals (their rates apart when they differ), and whether the samples are resampled.
std::string Makeup(const PickedFiles& picked, const std::string& stored,
                   const sites::ResolvedChannel& c) {
  const PickedFile& f = picked.files[c.file];
  const sites::FileSignals& labels = picked.signals[c.file];
  const std::string rate = RateText(f, c.signal);
  std::string text = (stored.empty() ? "(no label)" : stored) + " = " +
                     std::string(Strip(labels.label_fields[c.signal]));
  bool resampled = Resampled(f, c.signal);
  if (c.minus) {
    const std::string minus_rate = RateText(f, *c.minus);
    // Rates are compared as printed, to six significant digits, so a difference too small to show
    // does not split them. At 200 and 100 Hz each signal gets its own rate in brackets; when they
    // agree, the one rate follows at the end.
    if (minus_rate != rate) text += " (" + rate + ")";
    text += " \xE2\x88\x92 " + std::string(Strip(labels.label_fields[*c.minus]));
    if (minus_rate != rate) text += " (" + minus_rate + ")";
    resampled = resampled || Resampled(f, *c.minus);
  }
  if (!c.minus || RateText(f, *c.minus) == rate) text += ", " + rate;
  if (resampled) text += ", resampled to " + std::to_string(importer::kRawRate) + " Hz";
  return text;
}

// `text` parsed and resolved against the picked files.
Result<sites::ResolvedChannel> Resolve(const PickedFiles& picked, std::string_view text,
                                       std::string* stored) {
  auto spec = sites::ParseChannelSpec(text);
  if (!spec) return std::unexpected(spec.error());
  // Set before the resolver runs, so it is filled even when resolving then fails; ResolveRow keeps
  // it only on success.
  if (stored) *stored = spec->name;
  return sites::ResolveChannel(*spec, picked.signals);
}

// Row `row` with the text `text` (stripped), resolved.
RowChoice ResolveRow(const PickedFiles& picked, std::size_t row, const std::string& text) {
  RowChoice r;
  // Also true for a row beyond the defaults that shows kNoChannel, because that is its default
  // entry. Such a row falls through to kNone below, yet still counts as unchanged when ResolveRows
  // asks whether every row is at its default.
  r.at_default = text == DefaultText(picked, row);
  // Comes before any parsing: the "(default)" text is a display entry, not a SPEC, and its signal
  // is already known from the headers.
  if (r.at_default && row < picked.defaults.size()) {
    const DefaultChannel& d = picked.defaults[row];
    r.kind = RowChoice::Kind::kDefault;
    r.stored = d.label;
    r.source =
        sites::ResolvedChannel{.file = d.file, .signal = d.signal, .minus = {}, .warnings = {}};
    // The stored label names the channel and the file's own label finds it. This matters only once
    // another row leaves its default, when the default has to be asked for by name.
    r.spec = d.label + "=" + std::string(Strip(picked.signals[d.file].label_fields[d.signal]));
  } else if (text.empty() || text == kNoChannel) {
    r.kind = RowChoice::Kind::kNone;
  } else {
    r.kind = RowChoice::Kind::kChannel;
    r.spec = text;
    std::string stored;
    auto got = Resolve(picked, text, &stored);
    if (got) {
      r.stored = std::move(stored);
      r.source = *std::move(got);
    } else {
      r.reason = got.error().message;
    }
  }
  if (r.source) {
    r.description = (r.stored.empty() ? "(no label)" : r.stored) + ": " + Origin(picked, *r.source);
    r.makeup = Makeup(picked, r.stored, *r.source);
  }
  return r;
}

// A default among chosen channels, asked for by NAME=LABEL, which must find that signal.
void CheckDefaultByLabel(const PickedFiles& picked, RowChoice& r) {
  // Only kDefault rows come here, so `source` is set. If two signals share a label and the default
  // is the later one, the resolver may answer with the earlier; the row then gets a reason instead
  // of silently changing its signal.
  auto got = Resolve(picked, r.spec, nullptr);
  if (got && got->file == r.source->file && got->signal == r.source->signal && !got->minus) return;
  r.reason = "channel \"" + r.stored +
             "\": this default cannot be asked for by its label beside the channels chosen "
             "in other rows (" +
             (got ? "an earlier signal has the same label" : FirstLine(got.error().message)) +
             ").\nChoose the signal by NAME=LABEL or a site, or set every row back to its "
             "default.";
}

}  // namespace

std::string DefaultText(const PickedFiles& picked, std::size_t row) {
  if (row >= picked.defaults.size()) return std::string(kNoChannel);
  const DefaultChannel& d = picked.defaults[row];
  const std::string label(Strip(picked.signals[d.file].label_fields[d.signal]));
  return label.empty() ? "(default)" : label + " (default)";
}

std::vector<RowChoice> ResolveRows(const PickedFiles& picked,
                                   const std::vector<std::string>& texts) {
  std::vector<RowChoice> rows;
  for (std::size_t row = 0; row < texts.size(); ++row)
    rows.push_back(ResolveRow(picked, row, std::string(Strip(texts[row]))));
  // With every row at its default no channel is asked for by name, so labels that could not be
  // found again do no harm and the check is left out.
  if (std::all_of(rows.begin(), rows.end(), [](const RowChoice& r) { return r.at_default; }))
    return rows;
  for (RowChoice& r : rows) {
    if (r.kind == RowChoice::Kind::kDefault) CheckDefaultByLabel(picked, r);
  }
  return rows;
}

std::vector<std::string> ChannelsForRows(const std::vector<RowChoice>& rows) {
  std::vector<std::string> specs;
  // An empty list means an import without a choice, not an import without channels. It is also the
  // result for no rows at all, as all_of holds for an empty range.
  if (std::all_of(rows.begin(), rows.end(), [](const RowChoice& r) { return r.at_default; }))
    return specs;
  for (const RowChoice& r : rows) {
    // Does not look at `reason`: a row that failed to resolve still hands on its spec, so ok() is
    // for the caller to test.
    if (r.kind != RowChoice::Kind::kNone) specs.push_back(r.spec);
  }
  return specs;
}

std::optional<std::int64_t> RowsLength(const PickedFiles& picked,
                                       const std::vector<RowChoice>& rows) {
  for (const RowChoice& r : rows) {
    // Rows without a source, whether empty or unresolved, are passed over.
    if (r.source) return picked.files[r.source->file].seconds;
  }
  return std::nullopt;
}

}  // namespace corvane::form
