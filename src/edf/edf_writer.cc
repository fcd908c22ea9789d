#include "edf/edf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "edf/edf_layout.h"
#include "util/calendar.h"

namespace corvane::edf {

namespace {

constexpr std::string_view kAnnotationLabel = "EDF Annotations";
// The separators of an annotation list: onset/duration/texts, end of one annotation.
constexpr char kTextSeparator = '\x14';
constexpr char kDurationSeparator = '\x15';

// The header being written: one string of the header's size, filled field by field from the
// layout tables, so every write lands where the readers look.
class HeaderText {
 public:
  explicit HeaderText(std::int64_t ns)
      : ns_(ns), text_(static_cast<std::size_t>(kEdfFixedHeaderBytes * (ns + 1)), ' ') {}

  // Puts `value` left-aligned into entry `index` of field `spec`.
  Result<void> Put(const EdfFieldSpec& spec, std::string_view value, std::int64_t index = 0) {
    const EdfFieldLocation loc = Locate(spec, ns_);
    if (static_cast<std::int64_t>(value.size()) > loc.width)
      return Fail(DescribeField(loc, index) + ": \"" + std::string(value) + "\" is longer than " +
                  std::to_string(loc.width) + " characters");
    for (char c : value) {
      if (c < 32 || c > 126)
        return Fail(DescribeField(loc, index) + ": \"" + std::string(value) +
                    "\" holds a character that is not printable ASCII");
    }
    text_.replace(static_cast<std::size_t>(loc.offset + index * loc.width), value.size(), value);
    return {};
  }

  const std::string& text() const { return text_; }

 private:
  std::int64_t ns_;
  std::string text_;
};

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// "+<seconds>" with the fraction written to 100 ns at most, no trailing zeros.
std::string OnsetText(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "+%.7f", seconds);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

Result<void> CheckStart(const EdfStart& s) {
  if (s.year < kEdfPlusFirstYear || s.year > kEdfPlusLastYear)
    return Fail("the start year " + std::to_string(s.year) + " cannot be written: EDF+ start " +
                "dates hold only the years 1985 to 2084");
  if (!DayNumber(s.year, s.month, s.day) || s.hour < 0 || s.hour > 23 || s.minute < 0 ||
      s.minute > 59 || s.second < 0 || s.second > 59)
    return Fail("the start " + std::to_string(s.year) + "-" + TwoDigits(s.month) + "-" +
                TwoDigits(s.day) + " " + TwoDigits(s.hour) + ":" + TwoDigits(s.minute) + ":" +
                TwoDigits(s.second) + " is not a date and time");
  return {};
}

// Each record's annotation list: its time-keeping entry, then the annotations whose onset
// falls in it.
Result<std::vector<std::string>> AnnotationLists(const EdfPlusFile& file, std::int64_t records) {
  std::vector<std::string> lists;
  lists.reserve(static_cast<std::size_t>(records));
  for (std::int64_t r = 0; r < records; ++r) {
    std::string tal = OnsetText(static_cast<double>(r * file.record_seconds));
    tal += kTextSeparator;
    tal += kTextSeparator;
    tal += '\0';
    lists.push_back(std::move(tal));
  }
  for (const EdfAnnotation& a : file.annotations) {
    if (!(a.onset >= 0) || !std::isfinite(a.onset))
      return Fail("the annotation \"" + a.text + "\" has an onset before the start");
    const char separators[] = {'\0', kTextSeparator, kDurationSeparator};
    if (a.text.find_first_of(std::string_view(separators, 3)) != std::string::npos)
      return Fail("the annotation \"" + a.text +
                  "\" holds a byte 0, 20 or 21, which separate annotations");
    const auto r = std::min<std::int64_t>(
        records - 1, static_cast<std::int64_t>(a.onset / static_cast<double>(file.record_seconds)));
    std::string& tal = lists[static_cast<std::size_t>(r)];
    tal += OnsetText(a.onset);
    tal += kTextSeparator;
    tal += a.text;
    tal += kTextSeparator;
    tal += '\0';
  }
  return lists;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return (a + b - 1) / b;
}

}  // namespace

std::string CeilText(double v, std::size_t width) {
  for (int decimals = static_cast<int>(width) - 2; decimals >= 0; --decimals) {
    const double unit = std::pow(10.0, decimals);
    const double up = std::ceil(v * unit) / unit;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, up);
    std::string s = buf;
    // Formatting may round below `v` at the last place; never write less than asked.
    if (s.size() <= width && std::strtod(s.c_str(), nullptr) >= v) return s;
  }
  return std::string();
}

std::int64_t RecordCount(const EdfPlusFile& file) {
  std::int64_t records = 1;
  for (const EdfOutSignal& s : file.signals) {
    if (s.samples_per_record > 0)
      records = std::max(
          records, CeilDiv(static_cast<std::int64_t>(s.samples.size()), s.samples_per_record));
  }
  return records;
}

Result<Bytes> EncodeEdfPlus(const EdfPlusFile& file) {
  if (auto ok = CheckStart(file.start); !ok) return std::unexpected(ok.error());
  if (file.record_seconds < 1 || file.record_seconds > 99'999'999)
    return Fail("the record duration " + std::to_string(file.record_seconds) +
                " s is not a whole number of seconds from 1 to 99999999");
  constexpr std::int64_t kMaxCount = 99'999'999;  // what an 8-character number field holds
  const auto ns = static_cast<std::int64_t>(file.signals.size()) + 1;
  if (ns > 9999) return Fail("too many signals (" + std::to_string(ns) + ") for EDF");
  const std::int64_t records = RecordCount(file);
  if (records > kMaxCount)
    return Fail(std::to_string(records) + " data records are more than EDF can count");

  auto lists = AnnotationLists(file, records);
  if (!lists) return std::unexpected(lists.error());
  std::size_t annotation_bytes = 0;
  for (const std::string& tal : *lists) annotation_bytes = std::max(annotation_bytes, tal.size());
  annotation_bytes += annotation_bytes % 2;

  HeaderText h(ns);
  const EdfStart& st = file.start;
  const std::int64_t header_bytes = kEdfFixedHeaderBytes * (ns + 1);
  for (auto put :
       {h.Put(fixedhdr::kVersion, "0"), h.Put(fixedhdr::kPatient, file.patient),
        h.Put(fixedhdr::kRecording, file.recording),
        h.Put(fixedhdr::kStartDate,
              TwoDigits(st.day) + "." + TwoDigits(st.month) + "." + TwoDigits(st.year % 100)),
        h.Put(fixedhdr::kStartTime,
              TwoDigits(st.hour) + "." + TwoDigits(st.minute) + "." + TwoDigits(st.second)),
        h.Put(fixedhdr::kHeaderBytes, std::to_string(header_bytes)),
        h.Put(fixedhdr::kReserved, "EDF+C"), h.Put(fixedhdr::kRecordCount, std::to_string(records)),
        h.Put(fixedhdr::kRecordDuration, std::to_string(file.record_seconds)),
        h.Put(fixedhdr::kSignalCount, std::to_string(ns))}) {
    if (!put) return std::unexpected(put.error());
  }

  std::int64_t record_bytes = static_cast<std::int64_t>(annotation_bytes);
  for (std::size_t i = 0; i < file.signals.size(); ++i) {
    const EdfOutSignal& s = file.signals[i];
    const auto k = static_cast<std::int64_t>(i);
    if (s.samples_per_record < 1 || s.samples_per_record > kMaxCount)
      return Fail("signal " + std::to_string(k + 1) + " (\"" + s.label +
                  "\"): " + std::to_string(s.samples_per_record) + " samples per record");
    if (s.dig_min >= s.dig_max || s.dig_min < -32768 || s.dig_max > 32767)
      return Fail("signal " + std::to_string(k + 1) + " (\"" + s.label +
                  "\"): the digital range is not within -32768..32767 with minimum < maximum");
    const auto outside = std::find_if(s.samples.begin(), s.samples.end(), [&](std::int16_t v) {
      return v < s.dig_min || v > s.dig_max;
    });
    if (outside != s.samples.end())
      return Fail("signal " + std::to_string(k + 1) + " (\"" + s.label + "\"): sample " +
                  std::to_string(outside - s.samples.begin()) + " is " + std::to_string(*outside) +
                  ", outside the digital range");
    for (auto put :
         {h.Put(signalhdr::kSites, s.label, k), h.Put(signalhdr::kUnit, s.dimension, k),
          h.Put(signalhdr::kPhysMin, s.phys_min, k), h.Put(signalhdr::kPhysMax, s.phys_max, k),
          h.Put(signalhdr::kDigMin, std::to_string(s.dig_min), k),
          h.Put(signalhdr::kDigMax, std::to_string(s.dig_max), k),
          h.Put(signalhdr::kSamplesPerRecord, std::to_string(s.samples_per_record), k)}) {
      if (!put) return std::unexpected(put.error());
    }
    record_bytes += kEdfSampleBytes * s.samples_per_record;
  }
  const std::int64_t a = ns - 1;
  for (auto put : {h.Put(signalhdr::kSites, kAnnotationLabel, a),
                   h.Put(signalhdr::kPhysMin, "-1", a), h.Put(signalhdr::kPhysMax, "1", a),
                   h.Put(signalhdr::kDigMin, "-32768", a), h.Put(signalhdr::kDigMax, "32767", a),
                   h.Put(signalhdr::kSamplesPerRecord, std::to_string(annotation_bytes / 2), a)}) {
    if (!put) return std::unexpected(put.error());
  }

  // Sizes are known before anything is allocated: refuse what no reader could take anyway.
  constexpr std::int64_t kMaxFileBytes = std::int64_t{1} << 40;
  if (record_bytes > kMaxFileBytes / records) return Fail("the file would be larger than 1 TiB");
  Bytes out;
  out.reserve(static_cast<std::size_t>(header_bytes + records * record_bytes));
  const std::string& header = h.text();
  out.insert(out.end(), header.begin(), header.end());
  for (std::int64_t r = 0; r < records; ++r) {
    for (const EdfOutSignal& s : file.signals) {
      const auto first = static_cast<std::size_t>(r * s.samples_per_record);
      for (std::size_t i = first; i < first + static_cast<std::size_t>(s.samples_per_record); ++i)
        PutInt16(&out, i < s.samples.size() ? s.samples[i] : std::int16_t{0});
    }
    const std::string& tal = (*lists)[static_cast<std::size_t>(r)];
    out.insert(out.end(), tal.begin(), tal.end());
    PutZeros(&out, annotation_bytes - tal.size());
  }
  return out;
}

}  // namespace corvane::edf
