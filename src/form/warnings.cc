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

std::string LabelOf(const PickedFiles& picked, SignalKey k) {
  return std::string(Strip(picked.signals[k.first].label_fields[k.second]));
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

void AddOnce(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// The ear sites matched by a mastoid electrode: per signal, the channels that take it so, and
// the resolver's texts.
struct EarStandIns {
  std::vector<SignalKey> order;
  std::map<SignalKey, std::vector<std::string>> channels;
  std::map<SignalKey, std::vector<std::string>> texts;
};

// Which signal of `c` the resolver's ear warning `text` names: it quotes the signal's label.
SignalKey NamedIn(const PickedFiles& picked, const sites::ResolvedChannel& c,
                  const std::string& text) {
  if (c.minus) {
    const SignalKey minus{c.file, *c.minus};
    std::string quoted(1, '"');
    quoted += LabelOf(picked, minus);
    quoted += '"';
    if (text.find(quoted) != std::string::npos) return minus;
  }
  return {c.file, c.signal};
}

void AddEarWarnings(const PickedFiles& picked, const std::vector<RowChoice>& rows,
                    std::vector<FormWarning>& out) {
  EarStandIns ears;
  for (const RowChoice& r : rows) {
    if (!r.source) continue;
    for (const std::string& w : r.source->warnings) {
      const SignalKey k = NamedIn(picked, *r.source, w);
      if (!ears.channels.contains(k)) ears.order.push_back(k);
      AddOnce(ears.channels[k], r.stored);
      AddOnce(ears.texts[k], w);
    }
  }
  for (const SignalKey& k : ears.order) {
    out.push_back({.text = LabelOf(picked, k) + " is a mastoid electrode; " +
                           Listed(ears.channels[k]) +
                           " take it for the ear (A1 and M1, A2 and M2 count as one site).",
                   .pass_texts = ears.texts[k]});
  }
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
    if (r.source->minus) use({r.source->file, *r.source->minus});
  }
  return used;
}

// The gain's warnings of the signals used, grouped by what they say: one line for every signal
// in the same unit, one for each range not centred on zero; any other in the reader's words.
void AddGainWarnings(const PickedFiles& picked, const std::vector<RowChoice>& rows,
                     std::vector<FormWarning>& out) {
  std::vector<std::string> units;  // in order of first use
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
      if (w.find("not symmetric") != std::string::npos) {
        ranges.push_back({.text = label + ": its range, " + s.phys_min + " to " + s.phys_max +
                                  " " + s.unit +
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
      if (std::find(units.begin(), units.end(), s.unit) == units.end()) units.push_back(s.unit);
      AddOnce(labels_in[s.unit], label);
      (converts ? converted : not_voltage)[s.unit].pass_texts.push_back(w);
    }
  }
  for (const std::string& unit : units) {
    const std::vector<std::string>& labels = labels_in[unit];
    const std::string subject = Listed(labels) + (labels.size() == 1 ? " is" : " are");
    if (auto it = converted.find(unit); it != converted.end()) {
      it->second.text = subject + " recorded in " + unit + "; the values are stored in µV.";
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
  AddEarWarnings(picked, rows, out);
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
    if (!stood_for) AddOnce(all, t);
  }
  return all;
}

}  // namespace corvane::form
