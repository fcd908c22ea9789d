#include "sites/sites.h"

#include <algorithm>
#include <array>

#include "edf/edf_reader.h"
#include "util/text.h"

namespace corvane::sites {

namespace {

constexpr std::array<std::string_view, 8> kTypeWords = {"EEG", "ECG", "EKG", "EOG",
                                                        "EMG", "MEG", "MCG", "ERG"};
// The reference of a label, after its electrode and a hyphen or a space: a common reference,
// linked ears (LE, or both ear or mastoid electrodes), an average.
constexpr std::array<std::string_view, 8> kReferenceWords = {"REF",  "LE",    "AR",   "AVG",
                                                             "A1A2", "A1+A2", "M1M2", "M1+M2"};

// The 10-20 name and the 10-10 name of the same electrode, 10-20 first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kRenamed = {
    {{"T3", "T7"}, {"T4", "T8"}, {"T5", "P7"}, {"T6", "P8"}}};
// Ear and mastoid electrodes, which users often take for one another.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kEarMastoid = {
    {{"A1", "M1"}, {"A2", "M2"}}};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return ToUpper(a) == ToUpper(b);
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}

// One electrode in the form names are compared in: upper case, 10-10 names for renamed ones,
// and (when `ear_is_mastoid`) mastoid names for ear electrodes.
std::string ElectrodeKey(std::string_view electrode, bool ear_is_mastoid) {
  std::string key = ToUpper(Strip(electrode));
  for (const auto& [name_10_20, name_10_10] : kRenamed)
    if (key == name_10_20) key = name_10_10;
  if (ear_is_mastoid) {
    for (const auto& [ear, mastoid] : kEarMastoid)
      if (key == ear) key = mastoid;
  }
  return key;
}

std::vector<std::string> SiteKey(std::string_view site, bool ear_is_mastoid) {
  std::vector<std::string> key;
  for (std::string_view e : Split(site, '-')) key.push_back(ElectrodeKey(e, ear_is_mastoid));
  return key;
}

std::string Quote(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// What a lookup in one file found.
struct Found {
  std::vector<std::size_t> signals;  // every match of the best kind found
  bool ear_mastoid = false;          // the matches needed A1 = M1 or A2 = M2
};

bool Ordinary(const FileSignals& f, std::size_t i) {
  return !edf::IsAnnotationSignal(f.label_fields[i]);
}

// The signals of `f` whose canonical name is `site`: the exact matches when there are any,
// else those that match with ear = mastoid.
Found BySite(const FileSignals& f, std::string_view site) {
  Found same, ear;
  ear.ear_mastoid = true;
  for (std::size_t i = 0; i < f.label_fields.size(); ++i) {
    if (!Ordinary(f, i)) continue;
    switch (CompareSites(CanonicalName(f.label_fields[i]), site)) {
      case SiteMatch::kSame:
        same.signals.push_back(i);
        break;
      case SiteMatch::kEarMastoid:
        ear.signals.push_back(i);
        break;
      case SiteMatch::kNone:
        break;
    }
  }
  return same.signals.empty() ? ear : same;
}

// The signals of `f` whose label field, trimmed, is `label` without regard to case.
Found ByLabel(const FileSignals& f, std::string_view label) {
  Found found;
  for (std::size_t i = 0; i < f.label_fields.size(); ++i) {
    if (Ordinary(f, i) && EqualsIgnoreCase(Strip(f.label_fields[i]), Strip(label)))
      found.signals.push_back(i);
  }
  return found;
}

// Every signal of every file, with its canonical name, for the failure message.
std::string SignalList(const std::vector<FileSignals>& files) {
  std::string text;
  for (const FileSignals& f : files) {
    text += "\nSignals of " + Quote(f.file) + " (label: canonical name):";
    if (f.label_fields.empty()) text += " none";
    for (std::size_t i = 0; i < f.label_fields.size(); ++i) {
      text += "\n  " + std::to_string(i + 1) + ". " + Quote(Strip(f.label_fields[i])) + ": ";
      text += Ordinary(f, i) ? CanonicalName(f.label_fields[i]) : "(annotations, not a channel)";
    }
  }
  return text;
}

std::string LabelForm(std::string_view name) {
  const std::string n(name);
  return " Name the signals by their labels: " + n + "=LABEL for one signal, or " + n +
         "=LABEL - LABEL for the difference of two (for example " + n +
         "=EEG C3-REF - EEG A1-REF).";
}

Result<ResolvedChannel> Unresolved(const ChannelSpec& spec, const std::string& why,
                                   const std::vector<FileSignals>& files) {
  return Fail(kUnresolvedChannel, "channel " + Quote(spec.name) + ": " + why + SignalList(files) +
                                      "\n" + LabelForm(spec.name).substr(1));
}

std::string Twice(const FileSignals& f, const Found& found, std::string_view what) {
  std::string text = "two signals of " + Quote(f.file) + " are " + std::string(what) + ":";
  for (std::size_t k = 0; k < found.signals.size(); ++k) {
    text += (k == 0 ? " " : ", ") + std::to_string(found.signals[k] + 1) + ". " +
            Quote(Strip(f.label_fields[found.signals[k]]));
  }
  return text;
}

std::string EarWarning(const ChannelSpec& spec, const FileSignals& f, std::size_t signal,
                       std::string_view asked) {
  return "channel " + Quote(spec.name) + ": " + std::string(asked) + " was matched by signal " +
         std::to_string(signal + 1) + " " + Quote(Strip(f.label_fields[signal])) + " of " +
         Quote(f.file) +
         ", taking ear and mastoid electrodes (A1 and M1, A2 and M2) for the same site.";
}

// `name` without a trailing reference word (kReferenceWords) and the hyphen or space before
// it, when something is left: "C3-REF" and "C3 Ref" give "C3", "REF" stays.
std::string_view WithoutReference(std::string_view name) {
  for (std::string_view word : kReferenceWords) {
    if (name.size() <= word.size() + 1 || !EndsWithIgnoreCase(name, word)) continue;
    const char before = name[name.size() - word.size() - 1];
    if (before != '-' && before != ' ') continue;
    const std::string_view rest = Strip(name.substr(0, name.size() - word.size() - 1));
    if (!rest.empty()) return rest;
  }
  return name;
}

// One label of a SPEC, from the start of `text`: between double quotes, so it may hold " - ",
// else the text before " - " (or all of it, when `last`), stripped. *after receives the text
// after the label: after its closing quote, or from its " - ". error: a quote that is not
// closed.
Result<std::string> TakeLabel(std::string_view text, bool last, std::string_view* after) {
  const std::string_view t = Strip(text);
  if (t.empty() || t.front() != '"') {
    const std::size_t minus = last ? std::string_view::npos : text.find(" - ");
    *after = minus == std::string_view::npos ? std::string_view() : text.substr(minus);
    return std::string(Strip(text.substr(0, minus)));
  }
  const std::size_t close = t.find('"', 1);
  if (close == std::string_view::npos)
    return Fail("the quote before " + std::string(t) + " is not closed");
  *after = t.substr(close + 1);
  return std::string(Strip(t.substr(1, close - 1)));
}

}  // namespace

std::string CanonicalName(std::string_view label_field) {
  std::string_view s = Strip(label_field);
  for (std::string_view word : kTypeWords) {
    if (s.size() > word.size() + 1 && StartsWithIgnoreCase(s, word) && s[word.size()] == ' ') {
      s = Strip(s.substr(word.size() + 1));
      break;
    }
  }
  return std::string(WithoutReference(s));
}

SiteMatch CompareSites(std::string_view a, std::string_view b) {
  if (Strip(a).empty() || Strip(b).empty()) return SiteMatch::kNone;
  if (SiteKey(a, false) == SiteKey(b, false)) return SiteMatch::kSame;
  if (SiteKey(a, true) == SiteKey(b, true)) return SiteMatch::kEarMastoid;
  return SiteMatch::kNone;
}

Result<ChannelSpec> ParseChannelSpec(std::string_view text) {
  ChannelSpec spec;
  const std::size_t eq = text.find('=');
  spec.name = std::string(Strip(text.substr(0, eq)));
  const auto bad = [&](const std::string& why) {
    return Fail(kUnresolvedChannel, "channel " + Quote(text) + ": " + why +
                                        ".\nGive NAME, NAME=LABEL or NAME=LABEL - LABEL.");
  };
  if (spec.name.empty()) return bad("the site name before '=' is empty");
  if (eq == std::string_view::npos) return spec;
  std::string_view after;
  auto label = TakeLabel(text.substr(eq + 1), /*last=*/false, &after);
  if (!label) return bad(label.error().message);
  spec.label = *std::move(label);
  if (spec.label->empty()) return bad("the label after '=' is empty");
  after = Strip(after);
  if (after.empty()) return spec;
  if (after.front() != '-') {
    return bad("after the label \"" + *spec.label + "\" comes \"" + std::string(after) +
               "\", where ' - ' and a second label, or nothing, belong");
  }
  std::string_view rest;
  auto minus = TakeLabel(after.substr(1), /*last=*/true, &rest);
  if (!minus) return bad(minus.error().message);
  spec.minus = *std::move(minus);
  if (spec.minus->empty()) return bad("the label after ' - ' is empty");
  if (!Strip(rest).empty()) {
    return bad("after the label \"" + *spec.minus + "\" comes \"" + std::string(Strip(rest)) +
               "\", where the channel ends");
  }
  return spec;
}

Result<ResolvedChannel> ResolveChannel(const ChannelSpec& spec,
                                       const std::vector<FileSignals>& files) {
  for (std::size_t fi = 0; fi < files.size(); ++fi) {
    const FileSignals& f = files[fi];
    ResolvedChannel r;
    r.file = fi;

    if (spec.label) {
      const Found a = ByLabel(f, *spec.label);
      if (a.signals.size() > 1) return Unresolved(spec, Twice(f, a, Quote(*spec.label)), files);
      std::optional<Found> b;
      if (spec.minus) {
        b = ByLabel(f, *spec.minus);
        if (b->signals.size() > 1) return Unresolved(spec, Twice(f, *b, Quote(*spec.minus)), files);
      }
      if (a.signals.empty() || (b && b->signals.empty())) continue;
      r.signal = a.signals.front();
      if (b) r.minus = b->signals.front();
      return r;
    }

    // Rule 1: a signal that already is the site.
    const Found whole = BySite(f, spec.name);
    if (whole.signals.size() > 1) return Unresolved(spec, Twice(f, whole, spec.name), files);
    if (whole.signals.size() == 1) {
      r.signal = whole.signals.front();
      if (whole.ear_mastoid) r.warnings.push_back(EarWarning(spec, f, r.signal, spec.name));
      return r;
    }

    // Rule 2: X-Y as the difference of X and Y.
    const std::vector<std::string_view> pieces = Split(spec.name, '-');
    if (pieces.size() != 2 || Strip(pieces[0]).empty() || Strip(pieces[1]).empty()) continue;
    const Found x = BySite(f, pieces[0]);
    const Found y = BySite(f, pieces[1]);
    if (x.signals.size() > 1) return Unresolved(spec, Twice(f, x, Strip(pieces[0])), files);
    if (y.signals.size() > 1) return Unresolved(spec, Twice(f, y, Strip(pieces[1])), files);
    if (x.signals.empty() || y.signals.empty()) continue;
    r.signal = x.signals.front();
    r.minus = y.signals.front();
    if (x.ear_mastoid) r.warnings.push_back(EarWarning(spec, f, r.signal, Strip(pieces[0])));
    if (y.ear_mastoid) r.warnings.push_back(EarWarning(spec, f, *r.minus, Strip(pieces[1])));
    return r;
  }

  std::string why;
  if (spec.label) {
    why = "no given file holds a signal labelled " + Quote(*spec.label);
    if (spec.minus) why += " together with one labelled " + Quote(*spec.minus);
  } else {
    why = "no signal of the given files is " + spec.name;
    const std::vector<std::string_view> pieces = Split(spec.name, '-');
    if (pieces.size() == 2)
      why += ", and no file holds both " + std::string(Strip(pieces[0])) + " and " +
             std::string(Strip(pieces[1]));
  }
  return Unresolved(spec, why, files);
}

std::vector<std::string> SitesAvailable(const FileSignals& file) {
  std::vector<std::string> sites;
  const std::vector<FileSignals> one = {file};
  for (std::string_view site : kCommonSites) {
    if (ResolveChannel(ChannelSpec{.name = std::string(site)}, one)) sites.emplace_back(site);
  }
  return sites;
}

}  // namespace corvane::sites
