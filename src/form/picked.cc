/*
 * Reads the header of each picked file and gathers what the form offers before a choice is made.
 * DescribePicked passes over files that are not EDF and stops at the first error; AddFile enters
 * the others one by one, and the common sites are worked out once all of them are in. Files and
 * their signal labels are stored in step, so one index serves for both lists.
 */
#include "form/form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "edf/edf_reader.h"
#include "importer/window.h"
#include "sites/sites.h"
#include "util/path_text.h"
#include "util/text.h"

namespace corvane::form {

namespace {

// Data records times their duration, in whole seconds; 0 when unknown.
std::int64_t Seconds(const edf::EdfHeader& h) {
  // The duration is tested for presence before it is read; a record count of -1 or 0 also gives 0.
  if (h.record_count <= 0 || !h.record_duration || !std::isfinite(*h.record_duration) ||
      *h.record_duration <= 0)
    return 0;
  // The cast drops the fraction: 7 records of 0.5 s make 3.5, so 3 seconds.
  return static_cast<std::int64_t>(static_cast<double>(h.record_count) * *h.record_duration);
}

sites::FileSignals SignalsOf(const std::filesystem::path& path, const edf::EdfHeader& h) {
  sites::FileSignals fs{.file = PathToUtf8(path), .label_fields = {}};
  for (const edf::EdfSignalHeader& s : h.signals) fs.label_fields.push_back(s.sites);
  return fs;
}

// Adds "NAME=LABEL" for every ordinary, labelled signal of `h` that `by_label` lacks.
void AddByLabel(const edf::EdfHeader& h, std::vector<std::string>& by_label) {
  for (const edf::EdfSignalHeader& s : h.signals) {
    if (edf::IsAnnotationSignal(s.sites)) continue;
    const std::string label(Strip(s.sites));
    if (label.empty()) continue;
    std::string name = sites::CanonicalName(label);
    // A label without a canonical name stands for itself, giving LABEL=LABEL.
    if (name.empty()) name = label;
    std::string text = name + "=" + label;
    if (std::find(by_label.begin(), by_label.end(), text) == by_label.end())
      by_label.push_back(std::move(text));
  }
}

// Adds one EDF file, read as `header`, to `picked`, with the channel it gives when none is
// chosen, as the pass takes it.
Result<void> AddFile(const std::filesystem::path& path, edf::EdfHeader header,
                     PickedFiles& picked) {
  // The place this file is about to take in `picked.files`. Files that were passed over do not
  // count, so index 0 is the first EDF file, not necessarily the first one picked.
  const std::size_t index = picked.files.size();
  auto taken = sites::DefaultSignal(path, header, index == 0);
  // Returns before `picked` is touched, so a file that fails leaves no partial entry.
  if (!taken) return std::unexpected(std::move(taken.error()));
  PickedFile f;
  f.path = path;
  f.name = PathToUtf8(path.filename());
  f.header = std::move(header);
  // `header` has been moved from, so the rest reads `f.header`; `h` must not be used once `f`
  // itself is moved at the end.
  const edf::EdfHeader& h = f.header;
  f.signal_count = h.signals.size();
  f.seconds = Seconds(h);
  if (const auto first = sites::FirstOrdinarySignal(h)) f.rate = h.SignalRate(*first);
  // A file may give no default signal. Later defaults then sit at a lower position than their
  // file, which is why each one stores its file index.
  if (*taken)
    picked.defaults.push_back(
        {.file = index, .signal = **taken, .label = h.signals[**taken].label});
  AddByLabel(h, picked.by_label);
  picked.signals.push_back(SignalsOf(path, h));
  picked.files.push_back(std::move(f));
  return {};
}

// Those of sites::kCommonSites that one of `files` can give, in that order.
std::vector<std::string> CommonSites(const std::vector<sites::FileSignals>& files) {
  std::vector<std::string> common;
  for (std::string_view site : sites::kCommonSites) {
    for (const sites::FileSignals& fs : files) {
      const std::vector<std::string> available = sites::SitesAvailable(fs);
      if (std::find(available.begin(), available.end(), site) != available.end()) {
        common.emplace_back(site);
        // One file is enough; going on would list the site again for each further file that has
        // it.
        break;
      }
    }
  }
  return common;
}

}  // namespace

Result<PickedFiles> DescribePicked(const std::vector<std::filesystem::path>& files) {
  PickedFiles picked;
  for (const std::filesystem::path& path : files) {
    auto header = edf::ReadEDFHeader(path);
    if (!header) return std::unexpected(std::move(header.error()));
    if (!*header) continue;
    if (auto added = AddFile(path, **std::move(header), picked); !added)
      return std::unexpected(std::move(added.error()));
  }
  picked.sites = CommonSites(picked.signals);
  return picked;
}

std::string FileLine(const PickedFile& file) {
  std::string line = file.name + ": " + importer::DurationText(file.seconds) + ", ";
  if (file.rate) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.6g Hz", *file.rate);
    line += rate;
  } else {
    line += "rate unknown";
  }
  line +=
      ", " + std::to_string(file.signal_count) + (file.signal_count == 1 ? " signal" : " signals");
  return line;
}

}  // namespace corvane::form
