/*
 * Turns the warnings tied to the chosen rows into short lines for the form, then merges those
 * lines with the texts a pass reports. RowWarnings puts the ear-site line first, followed by the
 * lines on units, ranges and the rest. Each line carries in pass_texts the original wordings it
 * replaces. GatherWarnings compares these with the told texts by exact equality, so they must be
 * kept character for character.
 */
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "edf/edf_reader.h"
#include "form/form.h"
#include "sites/sites.h"
#include "util/text.h"

namespace corvane::form {

namespace {

// One signal of the picked files: its file and index.
using SignalKey = std::pair<std::size_t, std::size_t>;

// Neither index is checked, so the key must come from a row resolved against the same picked
// files.
std::string LabelOf(const PickedFiles& picked, SignalKey k) {
  return std::string(Strip(picked.signals[k.first].label_fields[k.second]));
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The joiner depends on the item it precedes: with three items, i = 1 gets ", " and i = 2 gets
    // " and ".
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// The linear search keeps the order of first use, which a sorted set would lose.
void AddOnce(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// One line for every row whose ear site (A1, A2) is taken from a mastoid electrode (M1, M2),
// standing for the resolver's texts of them.
void AddEarWarnings(const std::vector<RowChoice>& rows, std::vector<FormWarning>& out) {
  FormWarning ears;
  std::vector<std::string> channels;
  for (const RowChoice& r : rows) {
    // Every warning on a source counts as an ear-site one here, whatever its text says.
    if (!r.source || r.source->warnings.empty()) continue;
    AddOnce(channels, r.stored);
    for (const std::string& w : r.source->warnings) AddOnce(ears.pass_texts, w);
  }
  if (channels.empty()) return;
  ears.text = "The mastoid electrodes (M1, M2) are taken for the ear sites (A1, A2) in " +
              Listed(channels) + ".";
  out.push_back(std::move(ears));
}

// The signals the rows read, each once, in order of first use.
std::vector<SignalKey> UsedSignals(const std::vector<RowChoice>& rows) {
  std::vector<SignalKey> used;
  const auto use = [&used](SignalKey k) {
    if (std::find(used.begin(), used.end(), k) == used.end()) used.push_back(k);
  };
  for (const RowChoice& r : rows) {
    if (!r.source) continue;
    use({r.source->file, r.source->signal});
    // The optional second signal is looked up in the same file as the first, so a row adds at most
    // two keys.
    if (r.source->minus) use({r.source->file, *r.source->minus});
  }
  return used;
}

// The gain's warnings of the signals used, grouped by what they say: one line for every signal
// in the same unit, one for each range not centred on zero; any other in the reader's words.
void AddGainWarnings(const PickedFiles& picked, const std::vector<RowChoice>& rows,
                     std::vector<FormWarning>& out) {
  std::vector<std::string> units;  // in order of first use
  // Both maps are keyed by unit and collect only pass_texts in the loop; the text waits until all
  // labels of the unit are known.
  std::map<std::string, FormWarning> converted, not_voltage;
  std::map<std::string, std::vector<std::string>> labels_in;
  std::vector<FormWarning> ranges, others;
  for (const SignalKey& k : UsedSignals(rows)) {
    const PickedFile& f = picked.files[k.first];
    auto gain = edf::ReadEDFGain(f.path, f.header, k.second);
    if (!gain) continue;
    const edf::EdfSignalHeader& s = f.header.signals[k.second];
    const std::string label = LabelOf(picked, k);
    for (const std::string& w : gain->warnings) {
      // The kind of warning is told by fragments of the reader's wording, so a change of wording
      // there moves a warning into others.
      if (w.find("not symmetric") != std::string::npos) {
        ranges.push_back({.text = label + ": its range, " + s.phys_min + " to " + s.phys_max + " " +
                                  s.unit +
                                  ", is not centred on zero; its gain is taken from the whole "
                                  "range.",
                          .pass_texts = {w}});
        continue;
      }
      const bool converts = w.find("its unit is ") != std::string::npos;
      const bool other_unit = w.find("not a voltage") != std::string::npos;
      if (!converts && !other_unit) {
        others.push_back({.text = w, .pass_texts = {w}});
        continue;
      }
      // Units are compared as spelled, so "uV" and "mV" make separate groups, and so would two
      // spellings of one unit.
      if (std::find(units.begin(), units.end(), s.unit) == units.end()) units.push_back(s.unit);
      AddOnce(labels_in[s.unit], label);
      (converts ? converted : not_voltage)[s.unit].pass_texts.push_back(w);
    }
  }
  for (const std::string& unit : units) {
    const std::vector<std::string>& labels = labels_in[unit];
    // Labels are listed once each, so two files that both use C3 give "C3 is", while C3 and C4
    // give "C3 and C4 are".
    const std::string subject = Listed(labels) + (labels.size() == 1 ? " is" : " are");
    if (auto it = converted.find(unit); it != converted.end()) {
      it->second.text = subject + " recorded in " + unit + "; the values are stored in µV.";
      // Moving out of the map is fine because units holds each unit once, so the entry is not read
      // again.
      out.push_back(std::move(it->second));
    }
    if (auto it = not_voltage.find(unit); it != not_voltage.end()) {
      it->second.text = subject + " recorded in " +
                        (unit.empty() ? std::string("no unit") : "\"" + unit + "\"") +
                        ", not in volts; the values are stored as they are, where µV are "
                        "expected.";
      out.push_back(std::move(it->second));
    }
  }
  out.insert(out.end(), ranges.begin(), ranges.end());
  out.insert(out.end(), others.begin(), others.end());
}

}  // namespace

std::vector<FormWarning> RowWarnings(const PickedFiles& picked,
                                     const std::vector<RowChoice>& rows) {
  std::vector<FormWarning> out;
  AddEarWarnings(rows, out);
  AddGainWarnings(picked, rows, out);
  return out;
}

std::vector<std::string> GatherWarnings(const std::vector<FormWarning>& shown,
                                        const std::vector<std::string>& told) {
  std::vector<std::string> all;
  for (const FormWarning& w : shown) AddOnce(all, w.text);
  for (const std::string& t : told) {
    const bool stood_for = std::any_of(shown.begin(), shown.end(), [&t](const FormWarning& w) {
      return std::find(w.pass_texts.begin(), w.pass_texts.end(), t) != w.pass_texts.end();
    });
    // With a shown line standing for "x", the told texts "x", "y", "y" add just one "y" after the
    // shown lines.
    if (!stood_for) AddOnce(all, t);
  }
  return all;
}

}  // namespace corvane::form
