/*
 * Turns a recording's start, client fields, sites, scales and channel lengths into the EdfPlusFile
 * that the EDF+ writer encodes, or refuses it with kNotExportable. The PlanEdfExport that takes
 * ChannelFacts makes the choices and leaves the signals without samples; the other works out those
 * facts from the counts, calls it, and then fills in the clamped samples. Skipped channels make
 * signal and channel numbers differ, so samples must be fetched through the `channels` list of the
 * result.
 */
#include "exporter/edf_export.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "edf/edf_layout.h"
#include "util/calendar.h"
#include "util/text.h"

namespace corvane::exporter {

namespace {

// The digital range is symmetric, so count 0 stays at physical 0 between limits of equal size;
// -32768 falls outside it.
constexpr std::int16_t kDigitalMax = 32767;
constexpr std::size_t kLabelWidth = 16;
constexpr std::size_t kPatientWidth = 80;
// Room for the magnitude of a physical limit: 8 characters less the minus sign, so that both
// limits are the same number and zero stays zero.
constexpr std::size_t kMagnitudeWidth = 7;
constexpr std::uint16_t kCommentKind = 0;

std::string Printable(std::string_view latin1) {
  std::string out;
  for (char c : latin1) out += (c >= 32 && c <= 126) ? c : '?';
  return out;
}

std::string SexSubfield(std::uint8_t bsex) {
  const char c = static_cast<char>(bsex);
  if (c == 'M' || c == 'm') return "M";
  if (c == 'F' || c == 'f') return "F";
  return "X";
}

// An annotation text: UTF-8, with the list separators 20 and 21 turned into spaces.
std::string AnnotationText(std::string_view latin1) {
  std::string text = Latin1ToUtf8(latin1);
  for (char& c : text)
    if (c == '\x14' || c == '\x15') c = ' ';
  return text;
}

std::unexpected<Error> NotExportable(const std::string& what) {
  return Fail(kNotExportable, what);
}

}  // namespace

std::string Subfield(std::string_view latin1) {
  std::string out = Printable(latin1);
  // Spaces separate the patient subfields, so one left inside a name would split it in two: "Ann
  // Lee" becomes "Ann_Lee".
  std::replace(out.begin(), out.end(), ' ', '_');
  return out.empty() ? "X" : out;
}

std::string SignalLabel(std::string_view site, std::size_t channel) {
  if (site.empty()) return "Channel " + std::to_string(channel + 1);
  // A space where the cut falls would be taken for the field's padding: leave it out.
  return std::string(RStrip(("EEG " + Printable(site)).substr(0, kLabelWidth)));
}

std::string EdfPlusDate(std::int64_t day_number) {
  const std::chrono::year_month_day d = DateOfDayNumber(day_number);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u-%s-%04d", static_cast<unsigned>(d.day()),
                std::string(edf::engmos[static_cast<unsigned>(d.month()) - 1]).c_str(),
                static_cast<int>(d.year()));
  return buf;
}

Result<EdfExport> PlanEdfExport(const raw::Recording& rec) {
  std::vector<ChannelFacts> facts;
  for (const std::vector<std::int16_t>& counts : rec.counts)
    facts.push_back(
        {static_cast<std::int64_t>(counts.size()),
         std::all_of(counts.begin(), counts.end(), [](std::int16_t v) { return v == 0; })});
  auto out = PlanEdfExport(rec, facts);
  if (!out) return out;
  for (std::size_t i = 0; i < out->file.signals.size(); ++i) {
    std::vector<std::int16_t>& samples = out->file.signals[i].samples;
    samples = rec.counts[out->channels[i]];
    for (std::int16_t& v : samples) {
      if (v != DigitalValue(v)) ++out->clamped;
      v = DigitalValue(v);
    }
  }
  return out;
}

Result<EdfExport> PlanEdfExport(const raw::Recording& rec, std::span<const ChannelFacts> channels) {
  // The rate becomes the samples per record and divides the longest length below, so 0 has to be
  // refused first.
  if (rec.clock_rate == 0)
    return NotExportable("the clock rate (CLOCKRATE) is 0, so the samples have no timing");
  EdfExport out;
  edf::EdfPlusFile& f = out.file;

  const std::chrono::year_month_day start = DateOfDayNumber(rec.start_day);
  const int year = static_cast<int>(start.year());
  if (rec.start_day < 1 || year < edf::kEdfPlusFirstYear || year > edf::kEdfPlusLastYear)
    return NotExportable(
        "the recording starts in " +
        (rec.start_day < 1 ? std::string("no valid year") : "the year " + std::to_string(year)) +
        " (DATECODE " + std::to_string(rec.start_day) +
        "), and EDF+ start dates hold only the years 1985 to 2084");
  if (rec.start_seconds >= 86400)
    return NotExportable("the start time (TIMECODE " + std::to_string(rec.start_seconds) +
                         " seconds) is not a time of day");
  // For example, 45296 seconds give 45296 / 3600 = 12 hours, 754 % 60 = 34 minutes and 56 seconds.
  f.start = {year,
             static_cast<int>(static_cast<unsigned>(start.month())),
             static_cast<int>(static_cast<unsigned>(start.day())),
             static_cast<int>(rec.start_seconds / 3600),
             static_cast<int>(rec.start_seconds / 60 % 60),
             static_cast<int>(rec.start_seconds % 60)};

  // The name comes last, so the cut at 80 characters shortens it before the other subfields.
  f.patient =
      (Subfield(rec.client_code) + " " + SexSubfield(rec.sex) + " " +
       (rec.birth_day > 0 ? EdfPlusDate(rec.birth_day) : "X") + " " + Subfield(rec.client_name))
          .substr(0, kPatientWidth);
  f.recording = "Startdate " + EdfPlusDate(rec.start_day) + " X X corvane";

  std::int64_t longest = 0;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const std::string site = c < rec.sites.size() ? rec.sites[c] : std::string();
    // Both conditions are needed: a channel with a site is kept even when every count is 0, and
    // one without a site is kept if it holds data. The skip comes before the scale check, so the
    // scale of a padding channel cannot stop the export.
    const bool silent = site.empty() && channels[c].all_zero;
    if (silent) continue;
    const double scale = c < rec.scales.size() ? rec.scales[c] : 0.0;
    // A scale of 0.5 gives 32767 x 0.5 = "16383.5", exactly the 7 characters allowed.
    const std::string magnitude =
        std::isfinite(scale) && scale != 0
            ? edf::CeilText(kDigitalMax * std::abs(scale), kMagnitudeWidth)
            : std::string();
    // The text is empty for a scale that is 0, missing, not finite or too large: 306 would need
    // 10026702, eight digits.
    if (magnitude.empty() || std::strtod(magnitude.c_str(), nullptr) == 0)
      return NotExportable("channel " + std::to_string(c) + " has the scale " +
                           std::to_string(scale) +
                           " uV per count, whose range +-32767 x scale EDF cannot write");
    edf::EdfOutSignal s;
    s.label = SignalLabel(site, c);
    s.dimension = "uV";
    // A negative scale swaps the physical limits and leaves the counts alone: with -0.5, count
    // 32767 stands for "-16383.5".
    s.phys_max = scale > 0 ? magnitude : "-" + magnitude;
    s.phys_min = scale > 0 ? "-" + magnitude : magnitude;
    s.dig_min = -kDigitalMax;
    s.dig_max = kDigitalMax;
    s.samples_per_record = rec.clock_rate;
    longest = std::max(longest, channels[c].length);
    f.signals.push_back(std::move(s));
    // These two lists grow together with f.signals, so that index i means the same signal in all
    // three.
    out.channels.push_back(c);
    out.lengths.push_back(channels[c].length);
  }
  if (f.signals.empty()) return NotExportable("the recording holds no channel with data to export");

  bool have_comment = false;
  for (const raw::Event& e : rec.events) {
    // Only the first match is the comment; later ones are counted as left out. An empty comment
    // still takes that place, but gives no annotation and is not counted as left out.
    if (!have_comment && e.kind == kCommentKind && e.time == 0 && e.text) {
      have_comment = true;
      if (!e.text->empty()) f.annotations.push_back({0.0, AnnotationText(*e.text)});
      continue;
    }
    ++out.events_left_out;
  }
  // At 200 samples a second, a longest signal of 1050 leaves 50 over, so the annotation falls at
  // 5.25 s and marks where the padding of the sixth record begins.
  if (longest % rec.clock_rate != 0)
    f.annotations.push_back(
        {static_cast<double>(longest) / rec.clock_rate, std::string("recording ends")});
  return out;
}

}  // namespace corvane::exporter
