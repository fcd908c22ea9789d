/*
 * Builds an EDF+ file in memory: a text header, then data records of one fixed size, each ending
 * in a list of timed annotations. `EdfPlusRecords::Make` comes first: it checks the input, derives
 * the record count, sorts the annotations into records and fills the header. `AppendRecord` then
 * encodes one record at a time from the sizes and lists that `Make` stored, so a caller can pass
 * samples piecemeal. `EncodeEdfPlus` runs both steps for a file whose signals hold all their
 * samples. Errors are returned as results, naming the field, signal or annotation at fault.
 */
#include "edf/edf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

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
  // One block for the file's own fields and one for each of the `ns` signals, all spaces at first,
  // so a field that is never put, or only partly filled, reads as blank padding.
  explicit HeaderText(std::int64_t ns)
      : ns_(ns), text_(static_cast<std::size_t>(kEdfFixedHeaderBytes * (ns + 1)), ' ') {}

  // Puts `value` left-aligned into entry `index` of field `spec`.
  Result<void> Put(const EdfFieldSpec& spec, std::string_view value, std::int64_t index = 0) {
    // The signal count is needed to find a field, and a signal field's entries lie side by side:
    // entry `index` starts `index` widths after the first.
    const EdfFieldLocation loc = Locate(spec, ns_);
    if (static_cast<std::int64_t>(value.size()) > loc.width)
      return Fail(DescribeField(loc, index) + ": \"" + std::string(value) + "\" is longer than " +
                  std::to_string(loc.width) + " characters");
    // Where `char` is signed, bytes from 128 up are negative and fail the first test; where it is
    // unsigned, they fail the second. UTF-8 text such as "µV" is therefore refused on either
    // platform.
    for (char c : value) {
      if (c < 32 || c > 126)
        return Fail(DescribeField(loc, index) + ": \"" + std::string(value) +
                    "\" holds a character that is not printable ASCII");
    }
    // Replaces as many characters as it writes, so the header keeps its size and later fields stay
    // in place. Put each entry once: a shorter second value would leave the tail of the first.
    text_.replace(static_cast<std::size_t>(loc.offset + index * loc.width), value.size(), value);
    return {};
  }

  const std::string& text() const { return text_; }

 private:
  std::int64_t ns_;
  std::string text_;
};

// Pads but does not cut: 7 gives "07", 123 gives "123". Callers that fill a header field pass
// values already checked to be within 0 to 99.
std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// "+<seconds>" with the fraction written to 100 ns at most, no trailing zeros.
std::string OnsetText(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "+%.7f", seconds);
  // The format always writes a decimal point, which stops the loop before it can eat zeros of the
  // whole part: "+30.0000000" becomes "+30." and then "+30", while "+1.5000000" becomes "+1.5".
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

Result<void> CheckStart(const EdfStart& s) {
  // The header stores the year modulo 100, so the range must span no more than 100 years to stay
  // unambiguous: 85 is 1985 and 84 is 2084.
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

// The annotations of each record that holds any, after its time-keeping entry: each
// annotation in the record its onset falls in, in the file's order.
Result<std::map<std::int64_t, std::string>> AnnotationsByRecord(const EdfPlusFile& file,
                                                                std::int64_t records) {
  std::map<std::int64_t, std::string> lists;
  for (const EdfAnnotation& a : file.annotations) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // too; infinity is left to `isfinite`.
    if (!(a.onset >= 0) || !std::isfinite(a.onset))
      return Fail("the annotation \"" + a.text + "\" has an onset before the start");
    const char separators[] = {'\0', kTextSeparator, kDurationSeparator};
    // The length is given explicitly because the first separator is a zero byte, which would end a
    // C string at once.
    if (a.text.find_first_of(std::string_view(separators, 3)) != std::string::npos)
      return Fail("the annotation \"" + a.text +
                  "\" holds a byte 0, 20 or 21, which separate annotations");
    // An onset past the end goes to the last record. With records of 30 s, onset 65.5 belongs to
    // record 2, but if the file has only two records it is listed in record 1. The text keeps the
    // true onset either way.
    const auto r = std::min<std::int64_t>(
        records - 1, static_cast<std::int64_t>(a.onset / static_cast<double>(file.record_seconds)));
    std::string& tal = lists[r];
    tal += OnsetText(a.onset);
    tal += kTextSeparator;
    tal += a.text;
    tal += kTextSeparator;
    tal += '\0';
  }
  return lists;
}

// The time-keeping entry of the record that starts at `seconds`: "+<seconds>" and an empty
// text.
std::string TimeKeeping(std::int64_t seconds) {
  std::string tal = OnsetText(static_cast<double>(seconds));
  tal += kTextSeparator;
  tal += kTextSeparator;
  tal += '\0';
  return tal;
}

// Fails, naming the signal (k from 0) and the sample (`first` being the first of `samples`),
// for a sample outside the signal's digital range.
template <typename Signal>
Result<void> CheckRange(const Signal& s, std::int64_t k, std::int64_t first,
                        std::span<const std::int16_t> samples) {
  // A template because `Make` passes the caller's signals and `AppendRecord` the stored ones; both
  // have a label and a digital range. In the message signals count from 1 and samples from 0.
  const auto outside = std::find_if(samples.begin(), samples.end(),
                                    [&](std::int16_t v) { return v < s.dig_min || v > s.dig_max; });
  if (outside == samples.end()) return {};
  return Fail("signal " + std::to_string(k + 1) + " (\"" + s.label + "\"): sample " +
              std::to_string(first + (outside - samples.begin())) + " is " +
              std::to_string(*outside) + ", outside the digital range");
}

// For `a` not negative and `b` above 0: 1001 samples at 200 per record give 1200 / 200 = 6, and 0
// samples give 0.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return (a + b - 1) / b;
}

}  // namespace

// The smallest decimal not below `v` that fits `width` characters, trying the most decimals first.
// For 123.456 and width 5, "123.456" and "123.46" are too long and "123.5" fits. Empty when not
// even the whole number fits, or when `width` is below 2.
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
  std::vector<std::int64_t> lengths;
  for (const EdfOutSignal& s : file.signals)
    lengths.push_back(static_cast<std::int64_t>(s.samples.size()));
  return RecordCount(file, lengths);
}

// The longest signal decides, and there is at least one record even without samples. A signal
// whose samples per record are not positive is passed over to avoid dividing by it; `Make` refuses
// it later.
std::int64_t RecordCount(const EdfPlusFile& file, std::span<const std::int64_t> lengths) {
  std::int64_t records = 1;
  for (std::size_t i = 0; i < file.signals.size() && i < lengths.size(); ++i) {
    const std::int64_t per_record = file.signals[i].samples_per_record;
    if (per_record > 0) records = std::max(records, CeilDiv(lengths[i], per_record));
  }
  return records;
}

Result<EdfPlusRecords> EdfPlusRecords::Make(const EdfPlusFile& file,
                                            std::span<const std::int64_t> lengths) {
  if (auto ok = CheckStart(file.start); !ok) return std::unexpected(ok.error());
  // Has to precede `AnnotationsByRecord`, which divides by the duration.
  if (file.record_seconds < 1 || file.record_seconds > 99'999'999)
    return Fail("the record duration " + std::to_string(file.record_seconds) +
                " s is not a whole number of seconds from 1 to 99999999");
  constexpr std::int64_t kMaxCount = 99'999'999;  // what an 8-character number field holds
  // The extra one is the annotation signal, which the caller does not list.
  const auto ns = static_cast<std::int64_t>(file.signals.size()) + 1;
  if (ns > 9999) return Fail("too many signals (" + std::to_string(ns) + ") for EDF");
  const bool given = lengths.empty();  // the signals hold their samples
  const std::int64_t records = given ? RecordCount(file) : RecordCount(file, lengths);
  if (records > kMaxCount)
    return Fail(std::to_string(records) + " data records are more than EDF can count");

  EdfPlusRecords out;
  out.records_ = records;
  out.record_seconds_ = file.record_seconds;
  auto lists = AnnotationsByRecord(file, records);
  if (!lists) return std::unexpected(lists.error());
  out.annotations_ = std::move(*lists);
  // All records share one size, so the annotation signal must hold the longest list of any record.
  // Records without annotations count as well, since the time-keeping entry grows with the start
  // time: "+0" and its three closing bytes take 5, "+30" takes 6.
  for (std::int64_t r = 0; r < records; ++r) {
    const auto extra = out.annotations_.find(r);
    out.annotation_bytes_ = std::max(
        out.annotation_bytes_, TimeKeeping(r * file.record_seconds).size() +
                                   (extra == out.annotations_.end() ? 0 : extra->second.size()));
  }
  // The header gives this signal's size in two-byte samples, so an odd length is rounded up: 5
  // bytes become 6, or 3 samples.
  out.annotation_bytes_ += out.annotation_bytes_ % 2;
  const std::size_t annotation_bytes = out.annotation_bytes_;
  HeaderText h(ns);
  const EdfStart& st = file.start;
  const std::int64_t header_bytes = kEdfFixedHeaderBytes * (ns + 1);
  // The whole list is built before the loop looks at it, so every field is put and the first
  // failure in list order is reported.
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
    // With only lengths given there are no samples to check yet; `AppendRecord` checks them as
    // they arrive.
    if (given) {
      if (auto inside = CheckRange(s, k, 0, s.samples); !inside)
        return std::unexpected(inside.error());
    }
    for (auto put :
         {h.Put(signalhdr::kSites, s.label, k), h.Put(signalhdr::kUnit, s.dimension, k),
          h.Put(signalhdr::kPhysMin, s.phys_min, k), h.Put(signalhdr::kPhysMax, s.phys_max, k),
          h.Put(signalhdr::kDigMin, std::to_string(s.dig_min), k),
          h.Put(signalhdr::kDigMax, std::to_string(s.dig_max), k),
          h.Put(signalhdr::kSamplesPerRecord, std::to_string(s.samples_per_record), k)}) {
      if (!put) return std::unexpected(put.error());
    }
    record_bytes += kEdfSampleBytes * s.samples_per_record;
    out.signals_.push_back({s.label, s.dig_min, s.dig_max, s.samples_per_record});
  }
  // The annotation signal is the last one, matching `AppendRecord`, which writes its bytes after
  // all the others. The two orders must change together.
  const std::int64_t a = ns - 1;
  for (auto put : {h.Put(signalhdr::kSites, kAnnotationLabel, a),
                   h.Put(signalhdr::kPhysMin, "-1", a), h.Put(signalhdr::kPhysMax, "1", a),
                   h.Put(signalhdr::kDigMin, "-32768", a), h.Put(signalhdr::kDigMax, "32767", a),
                   h.Put(signalhdr::kSamplesPerRecord, std::to_string(annotation_bytes / 2), a)}) {
    if (!put) return std::unexpected(put.error());
  }

  // Sizes are known before anything is allocated: refuse what no reader could take anyway.
  constexpr std::int64_t kMaxFileBytes = std::int64_t{1} << 40;
  // Divides instead of multiplying, so the product cannot overflow; `records` is at least 1.
  // `EncodeEdfPlus` relies on this bound when it multiplies the two to reserve memory.
  if (record_bytes > kMaxFileBytes / records) return Fail("the file would be larger than 1 TiB");
  out.record_bytes_ = record_bytes;
  out.header_ = h.text();
  return out;
}

// Appends record `r`, which must be below the count `Make` derived. `samples` holds each signal's
// samples from the start of this record: longer spans are cut, and short or absent ones are filled
// up with zeros. On failure `out` may already hold the signals written before the bad one.
Result<void> EdfPlusRecords::AppendRecord(std::int64_t r,
                                          std::span<const std::span<const std::int16_t>> samples,
                                          Bytes* out) const {
  for (std::size_t i = 0; i < signals_.size(); ++i) {
    const Signal& s = signals_[i];
    const std::span<const std::int16_t> given =
        i < samples.size() ? samples[i].first(std::min<std::size_t>(
                                 samples[i].size(), static_cast<std::size_t>(s.samples_per_record)))
                           : std::span<const std::int16_t>();
    if (auto inside = CheckRange(s, static_cast<std::int64_t>(i), r * s.samples_per_record, given);
        !inside)
      return inside;
    for (const std::int16_t v : given) PutInt16(out, v);
    PutZeros(out, kEdfSampleBytes * (static_cast<std::size_t>(s.samples_per_record) - given.size()));
  }
  const std::string tal = TimeKeeping(r * record_seconds_);
  out->insert(out->end(), tal.begin(), tal.end());
  std::size_t size = tal.size();
  if (const auto extra = annotations_.find(r); extra != annotations_.end()) {
    out->insert(out->end(), extra->second.begin(), extra->second.end());
    size += extra->second.size();
  }
  // Cannot go below zero for a record of the file, because `Make` took the maximum of this same
  // sum over all of them. The zeros bring the record to its fixed size.
  PutZeros(out, annotation_bytes_ - size);
  return {};
}

Result<Bytes> EncodeEdfPlus(const EdfPlusFile& file) {
  auto records = EdfPlusRecords::Make(file);
  if (!records) return std::unexpected(records.error());
  Bytes out;
  out.reserve(records->header().size() +
              static_cast<std::size_t>(records->records() * records->record_bytes()));
  out.insert(out.end(), records->header().begin(), records->header().end());
  std::vector<std::span<const std::int16_t>> samples(file.signals.size());
  for (std::int64_t r = 0; r < records->records(); ++r) {
    for (std::size_t i = 0; i < file.signals.size(); ++i) {
      const EdfOutSignal& s = file.signals[i];
      const auto first = static_cast<std::size_t>(r * s.samples_per_record);
      // Clamped so that a signal that has ended gives an empty span. With 500 samples at 200 per
      // record, record 2 gets the last 100, which `AppendRecord` pads with 100 zeros, and record 3
      // gets none.
      samples[i] = std::span(s.samples).subspan(std::min(first, s.samples.size()));
    }
    if (auto put = records->AppendRecord(r, samples, &out); !put)
      return std::unexpected(put.error());
  }
  return out;
}

}  // namespace corvane::edf
