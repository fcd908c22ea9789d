#include "edf/edf_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "edf/edf_samples.h"
#include "util/path_text.h"
#include "util/random_access_file.h"
#include "util/text.h"

namespace corvane::edf {

namespace {

// The header record of an opened EDF file, with the numbers every reader needs, checked against
// the file size.
struct HeaderRecord {
  std::string bytes;  // the fixed part and every signal's part
  std::int64_t ns = 0;
  std::int64_t header_bytes = 0;      // hdrsize: where the data records start
  std::int64_t record_count = 0;      // the records read; -1 or 0 reads none
  std::int64_t declared_records = 0;  // nbrDataRec as the header gives it
  std::uint64_t left_out_bytes = 0;   // after the last complete record, when counted from size
  std::int64_t record_bytes = 0;
  std::vector<std::int64_t> samples_per_record;  // per signal
};

std::string Prefix(const std::filesystem::path& path) {
  return PathToUtf8(path) + ": ";
}

// Why a read of the header from byte 0 failed: the system's read error, or a file that shrank
// since it was opened.
std::string Unread(const RandomAccessFile& file, const ReadStatus& read) {
  if (!read.ended()) return file.ReadErrorMessage(read, 0);
  return Prefix(file.path()) + "cannot read the header: the file shrank while it was read";
}

// True when the records are counted from the file size rather than taken from the header's
// count `declared`, for data of `whole_records` complete records and `rest` bytes more: a count
// of -1 (unknown: a recording that was not closed), or a count one more than the complete
// records with a partial record after them (the last record was not written in full). A file
// that lacks more than its last record was cut short, and is refused.
bool CountFromSize(std::int64_t declared, std::uint64_t whole_records, std::uint64_t rest) {
  if (declared == kUnknownRecordCount) return true;
  return rest > 0 && whole_records + 1 == static_cast<std::uint64_t>(declared);
}

// The header's size in the user's words: "the header says it is 1024 bytes long, but 2 signals
// make a header of 768 bytes".
std::string HeaderSizeSentence(std::int64_t hdrsize, std::int64_t ns, std::int64_t needed) {
  return "the header says it is " + std::to_string(hdrsize) + " bytes long, but " +
         std::to_string(ns) + (ns == 1 ? " signal makes" : " signals make") + " a header of " +
         std::to_string(needed) + " bytes";
}

// True when the header size field disagrees with the signal count and the declared data
// records fill the file exactly from where the signal count puts them, but not from where the
// field does: the field is wrong, and reading from it would take the wrong bytes.
bool HeaderSizeMisplacesData(const HeaderRecord& h, std::int64_t needed, std::uint64_t size) {
  if (h.header_bytes == needed || h.record_count <= 0 || h.record_bytes <= 0) return false;
  const std::uint64_t data =
      static_cast<std::uint64_t>(h.record_count) * static_cast<std::uint64_t>(h.record_bytes);
  const auto fits_from = [&](std::int64_t start) {
    return size >= static_cast<std::uint64_t>(start) &&
           size - static_cast<std::uint64_t>(start) == data;
  };
  return fits_from(needed) && !fits_from(h.header_bytes);
}

// nullopt inside: not EDF.
Result<std::optional<HeaderRecord>> ReadHeaderRecord(const RandomAccessFile& file) {
  const std::string at = Prefix(file.path());
  const std::uint64_t size = file.size();

  Bytes fixed;
  const std::uint64_t fixed_len = std::min<std::uint64_t>(size, kEdfFixedHeaderBytes);
  if (auto read = file.ReadAt(0, fixed_len, &fixed); !read) return Fail(Unread(file, read));
  const std::string_view version =
      AsText(ByteSpan(fixed).first(std::min<std::size_t>(8, fixed.size())));
  if (Strip(version) != "0") return std::optional<HeaderRecord>();
  if (size < static_cast<std::uint64_t>(kEdfFixedHeaderBytes)) {
    return Fail(at + "the file ends at byte " + std::to_string(size) +
                ", inside the fixed part of the header (256 bytes)");
  }

  HeaderRecord h;
  const std::string_view fixed_text = AsText(fixed);
  const EdfFieldLocation hdrsize_at = Locate(fixedhdr::kHeaderBytes, 0);
  const EdfFieldLocation ns_at = Locate(fixedhdr::kSignalCount, 0);
  auto hdrsize = ReadIntField(hdrsize_at, fixed_text);
  if (!hdrsize) return Fail(at + hdrsize.error().message);
  auto ns = ReadIntField(ns_at, fixed_text);
  if (!ns) return Fail(at + ns.error().message);
  if (*ns < 0) {
    return Fail(at + DescribeField(ns_at) + ": " + std::to_string(*ns) + " is not a signal count");
  }
  // Both fields are at most 8 characters wide, so this arithmetic stays far from overflow.
  const std::int64_t needed = kEdfFixedHeaderBytes + kEdfSignalHeaderBytes * *ns;
  if (*hdrsize < needed) {
    return Fail(at + DescribeField(hdrsize_at) + ": a header of " + std::to_string(*hdrsize) +
                " bytes cannot hold " + std::to_string(*ns) + " signals (" +
                std::to_string(needed) + " bytes): " + HeaderSizeSentence(*hdrsize, *ns, needed));
  }
  if (static_cast<std::uint64_t>(*hdrsize) > size) {
    return Fail(at + DescribeField(hdrsize_at) + ": the header of " + std::to_string(*hdrsize) +
                " bytes is longer than the file (" + std::to_string(size) + " bytes)");
  }
  h.ns = *ns;
  h.header_bytes = *hdrsize;

  Bytes whole;
  if (auto read = file.ReadAt(0, static_cast<std::uint64_t>(needed), &whole); !read)
    return Fail(Unread(file, read));
  h.bytes.assign(AsText(whole));
  const EdfFieldLocation records_at = Locate(fixedhdr::kRecordCount, h.ns);
  auto records = ReadIntField(records_at, h.bytes);
  if (!records) return Fail(at + records.error().message);
  h.record_count = *records;

  h.samples_per_record.reserve(static_cast<std::size_t>(h.ns));
  std::int64_t record_samples = 0;
  const EdfFieldLocation spr_at = Locate(signalhdr::kSamplesPerRecord, h.ns);
  for (std::int64_t i = 0; i < h.ns; ++i) {
    auto n = ReadIntField(spr_at, h.bytes, i);
    if (!n) return Fail(at + n.error().message);
    if (*n < 0) {
      return Fail(at + DescribeField(spr_at, i) + ": " + std::to_string(*n) +
                  " is not a sample count");
    }
    h.samples_per_record.push_back(*n);
    record_samples += *n;  // at most 9999 signals of at most 99999999 samples
  }
  h.record_bytes = kEdfSampleBytes * record_samples;
  if (HeaderSizeMisplacesData(h, needed, size)) {
    return Fail(at + DescribeField(hdrsize_at) + ": " +
                HeaderSizeSentence(h.header_bytes, h.ns, needed) + ", and the " +
                std::to_string(h.record_count) +
                " data records fill the file exactly from there; the header size field is "
                "wrong, so the samples cannot be placed");
  }

  h.declared_records = h.record_count;
  if ((h.record_count > 0 || h.record_count == kUnknownRecordCount) && h.record_bytes > 0) {
    const std::uint64_t data = size - static_cast<std::uint64_t>(h.header_bytes);
    const auto rec = static_cast<std::uint64_t>(h.record_bytes);
    const std::uint64_t whole_records = data / rec;
    if (CountFromSize(h.record_count, whole_records, data % rec)) {
      h.record_count = static_cast<std::int64_t>(whole_records);
      h.left_out_bytes = data % rec;
    } else if (whole_records < static_cast<std::uint64_t>(h.record_count)) {
      return Fail(at + "the file ends at byte " + std::to_string(size) + ", inside data record " +
                  std::to_string(whole_records + 1) + " of the " + std::to_string(h.record_count) +
                  " that " + DescribeField(records_at) + " declares (" + std::to_string(rec) +
                  " bytes each from byte " + std::to_string(h.header_bytes) +
                  "); the file is truncated");
    }
  }
  return h;
}

// An EDF file opened and its header record read.
struct OpenedEdf {
  RandomAccessFile file;
  HeaderRecord header;
};

// nullopt inside: not EDF.
Result<std::optional<OpenedEdf>> OpenEdf(const std::filesystem::path& path) {
  auto file = RandomAccessFile::Open(path);
  if (!file) return std::unexpected(file.error());
  auto record = ReadHeaderRecord(*file);
  if (!record) return std::unexpected(record.error());
  if (!*record) return std::optional<OpenedEdf>();
  return OpenedEdf{std::move(*file), std::move(**record)};
}

// Where field `f` lies in this header.
EdfFieldLocation At(const HeaderRecord& h, const EdfFieldSpec& f) {
  return Locate(f, h.ns);
}

std::string Text(const HeaderRecord& h, const EdfFieldSpec& f, std::int64_t index = 0) {
  // The header length was checked when the record was read, so this cannot fail.
  return ReadTextField(At(h, f), h.bytes, index).value_or(std::string());
}

// The record duration in seconds; nullopt when the field is not a number.
std::optional<double> RecordDuration(const HeaderRecord& h) {
  auto d = ReadFloatField(At(h, fixedhdr::kRecordDuration), h.bytes);
  return d ? std::optional<double>(*d) : std::nullopt;
}

// The start and the patient, from the stripped texts of PatID, StartDate and StartTime of a
// header of `ns` signals.
Result<EdfFacts> Facts(const std::filesystem::path& path, std::int64_t ns,
                       const std::string& patient, const std::string& start_date,
                       const std::string& start_time) {
  EdfFacts info;
  // Patient identification: subfields at single spaces; the second is the sex, the third the
  // birthdate. A free-text field of fewer than three subfields gives neither.
  const std::vector<std::string_view> sub = Split(patient, ' ');
  if (sub.size() >= 3) {
    info.bsex = std::string(Strip(sub[1]));
    info.bdate = convertdate(Strip(sub[2]));
  }
  const auto refuse = [&](const EdfFieldSpec& field, const std::string& text,
                          const std::string& fault) {
    return Fail(kStartUnreadable, Prefix(path) + DescribeField(Locate(field, ns)) + ": \"" + text +
                                      "\": " + fault + ", so the recording's start cannot be read");
  };
  std::optional<std::string> date = convertdotdate(start_date);
  if (!date) return refuse(fixedhdr::kStartDate, start_date, "its year is not a whole number");
  if (std::string fault = StartDateFault(start_date); !fault.empty())
    return refuse(fixedhdr::kStartDate, start_date, fault);
  if (std::string fault = StartTimeFault(start_time); !fault.empty())
    return refuse(fixedhdr::kStartTime, start_time, fault);
  info.startdate = std::move(*date);
  info.starttime = convertdottime(start_time);
  return info;
}

// The physical and digital range of signal `k` of a header of `ns` signals.
struct Range {
  double phys_min = 0;
  double phys_max = 0;
  double dig_min = 0;
  double dig_max = 0;
};

// The stripped texts of a signal's four range fields.
struct RangeTexts {
  std::string phys_min;
  std::string phys_max;
  std::string dig_min;
  std::string dig_max;
};

RangeTexts RangeTextsOf(const EdfSignalHeader& s) {
  return {s.phys_min, s.phys_max, s.dig_min, s.dig_max};
}

// Reads the four range fields and checks that they can give a gain: each empty (0) or a finite
// number, a digital maximum that is not 0 (physMax / digMax is the scale), and a digital
// minimum that is not the digital maximum (an empty digital range). error (after `at`): names
// the field and its byte offset.
Result<Range> ReadRange(const std::string& at, std::int64_t ns, std::int64_t k,
                        const RangeTexts& texts) {
  const EdfFieldLocation phys_min_at = Locate(signalhdr::kPhysMin, ns);
  const EdfFieldLocation phys_max_at = Locate(signalhdr::kPhysMax, ns);
  const EdfFieldLocation dig_min_at = Locate(signalhdr::kDigMin, ns);
  const EdfFieldLocation dig_max_at = Locate(signalhdr::kDigMax, ns);
  const auto number = [&](const std::string& text, const EdfFieldLocation& loc,
                          const char* what) -> Result<double> {
    if (text.empty()) return 0.0;
    const std::optional<double> v = ParseDouble(text);
    if (!v) return Fail(at + DescribeField(loc, k) + ": \"" + text + "\" is not a number");
    if (!std::isfinite(*v)) {
      return Fail(at + DescribeField(loc, k) + ": the " + what + " is not a finite number");
    }
    return *v;
  };
  Range r;
  auto phys_max = number(texts.phys_max, phys_max_at, "physical maximum");
  if (!phys_max) return std::unexpected(phys_max.error());
  r.phys_max = *phys_max;
  // A digital maximum of 0 is told before its other faults: the scale divides by it.
  if (auto v = ParseDouble(texts.dig_max); texts.dig_max.empty() || (v && *v == 0)) {
    return Fail(at + DescribeField(dig_max_at, k) +
                ": the digital maximum is 0, so no scale can be derived from it");
  }
  auto dig_max = number(texts.dig_max, dig_max_at, "digital maximum");
  if (!dig_max) return std::unexpected(dig_max.error());
  r.dig_max = *dig_max;
  auto phys_min = number(texts.phys_min, phys_min_at, "physical minimum");
  if (!phys_min) return std::unexpected(phys_min.error());
  r.phys_min = *phys_min;
  auto dig_min = number(texts.dig_min, dig_min_at, "digital minimum");
  if (!dig_min) return std::unexpected(dig_min.error());
  r.dig_min = *dig_min;
  if (r.dig_min == r.dig_max) {
    return Fail(at + DescribeField(dig_min_at, k) + ": the digital minimum equals the digital " +
                "maximum (" + texts.dig_max + "), so the digital range is empty and no gain " +
                "can be derived from it");
  }
  return r;
}

}  // namespace

Result<EdfFacts> ReadEDFFacts(const std::filesystem::path& path, const EdfHeader& h) {
  return Facts(path, static_cast<std::int64_t>(h.signals.size()), h.patient, h.start_date,
               h.start_time);
}

Result<double> ReadEDFScale(const std::filesystem::path& path, const EdfHeader& h,
                            std::size_t index) {
  const std::string at = Prefix(path);
  if (index >= h.signals.size())
    return Fail(at + "there is no signal " + std::to_string(index + 1));
  auto range = ReadRange(at, static_cast<std::int64_t>(h.signals.size()),
                         static_cast<std::int64_t>(index), RangeTextsOf(h.signals[index]));
  if (!range) return std::unexpected(range.error());
  return range->phys_max / range->dig_max;
}

Result<EdfGain> ReadEDFGain(const std::filesystem::path& path, const EdfHeader& h,
                            std::size_t index) {
  const std::string at = Prefix(path);
  if (index >= h.signals.size()) {
    return Fail(at + "there is no signal " + std::to_string(index + 1));
  }
  const EdfSignalHeader& s = h.signals[index];
  auto range = ReadRange(at, static_cast<std::int64_t>(h.signals.size()),
                         static_cast<std::int64_t>(index), RangeTextsOf(s));
  if (!range) return std::unexpected(range.error());
  const double phys_max = range->phys_max;
  const double dig_max = range->dig_max;
  EdfGain gain;
  gain.scale = phys_max / dig_max;
  const std::string signal = "signal " + std::to_string(index + 1) + " \"" + s.sites + "\"";

  const double true_gain = (phys_max - range->phys_min) / (dig_max - range->dig_min);
  if (true_gain != 0 && std::abs(gain.scale - true_gain) > std::abs(true_gain) / 1000) {
    gain.scale = true_gain;
    char text[400];
    std::snprintf(text, sizeof text,
                  ": its physical range %s..%s over the digital range %s..%s is not "
                  "symmetric, so physMax / digMax (%.6g per count) is not its gain. The gain "
                  "(physMax - physMin) / (digMax - digMin) = %.6g per count is taken, and its "
                  "offset of %.6g %s is not stored (a RAW recording has no place for it).",
                  s.phys_min.c_str(), s.phys_max.c_str(), s.dig_min.c_str(), s.dig_max.c_str(),
                  phys_max / dig_max, true_gain, phys_max - true_gain * dig_max, s.unit.c_str());
    gain.offset_warning = at + signal + text;
  }
  gain.offset = phys_max - gain.scale * dig_max;

  // Recordings store microvolts per count.
  const std::string lower = ToLower(s.unit);
  double factor = 1;
  if (s.unit == "V") {
    factor = 1e6;
  } else if (s.unit == "mV") {
    factor = 1e3;
  } else if (s.unit == "nV") {
    factor = 1e-3;
  } else if (lower != "uv" && s.unit != "\xC2\xB5V" && s.unit != "\xCE\xBCV") {
    gain.warnings.push_back(at + signal + ": its unit " +
                            (s.unit.empty() ? std::string("is empty") : "\"" + s.unit + "\"") +
                            ", not a voltage, so its scale is kept as it is, in its own unit per "
                            "count, where a recording holds µV per count.");
  }
  if (factor != 1) {
    gain.scale *= factor;
    gain.offset *= factor;
    gain.warnings.push_back(at + signal + ": its unit is " + s.unit +
                            ", so its scale is converted to µV per count.");
  }
  return gain;
}

Result<std::vector<std::int16_t>> ReadEDFSignal(const std::filesystem::path& path,
                                                const EdfHeader& h, std::size_t index,
                                                std::uint64_t max_records) {
  if (index >= h.signals.size()) {
    return Fail(Prefix(path) + "there is no signal " + std::to_string(index + 1));
  }
  auto file = RandomAccessFile::Open(path);
  if (!file) return std::unexpected(file.error());
  return ReadSignalRun(*file, h.Run(index, max_records));
}

std::vector<Result<std::vector<std::int16_t>>> ReadEDFSignals(
    const std::filesystem::path& path, const EdfHeader& h, std::span<const std::size_t> indices) {
  std::vector<Result<std::vector<std::int16_t>>> out;
  auto file = RandomAccessFile::Open(path);
  if (!file) {
    for (std::size_t i = 0; i < indices.size(); ++i) out.push_back(std::unexpected(file.error()));
    return out;
  }
  std::vector<SignalRun> runs;
  std::vector<std::size_t> run_of;  // for each index, its run, or SIZE_MAX
  for (const std::size_t index : indices) {
    if (index >= h.signals.size()) {
      run_of.push_back(SIZE_MAX);
      continue;
    }
    run_of.push_back(runs.size());
    runs.push_back(h.Run(index));
  }
  auto read = ReadSignalRuns(*file, runs);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (run_of[i] == SIZE_MAX) {
      out.push_back(Fail(Prefix(path) + "there is no signal " + std::to_string(indices[i] + 1)));
    } else {
      out.push_back(std::move(read[run_of[i]]));
    }
  }
  return out;
}

bool EndsEarly(std::string_view message) {
  // Every message of a file cut short says where the file ends, or that the header it
  // declares is longer than the file.
  return message.find(": the file ends at byte ") != std::string_view::npos ||
         message.find(" bytes is longer than the file (") != std::string_view::npos;
}

std::string SiteLabel(std::string_view sites) {
  const std::vector<std::string_view> pieces = Split(sites, ' ');
  return std::string(Strip(pieces.size() == 2 ? pieces[1] : pieces[0]));
}

namespace {

// The length of `h`'s records read, as "12 s"; "seconds unknown" when the record duration is
// not known.
std::string SecondsOf(const EdfHeader& h) {
  const std::optional<double> d = h.record_duration;
  if (!d || !std::isfinite(*d) || *d <= 0) return "seconds unknown: no record duration";
  char text[64];
  std::snprintf(text, sizeof text, "%.10g s", static_cast<double>(h.record_count) * *d);
  return text;
}

// `n` `what`, with an "s" unless `n` is 1.
std::string Counted(std::uint64_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

std::string RecordsCounted(const EdfHeader& h) {
  if (!h.counted_from_size) return {};
  const std::string field = DescribeField(Locate(fixedhdr::kRecordCount, 0));
  const std::string used = Counted(static_cast<std::uint64_t>(h.record_count), "complete record") +
                           " (" + SecondsOf(h) + ") are used";
  const std::string bytes = Counted(h.left_out_bytes, "byte");
  if (h.declared_records != kUnknownRecordCount) {
    return "the header declares " + std::to_string(h.declared_records) + " data records (" + field +
           "), but the last of them is partial (the file ends " + bytes + " into it): " + used +
           ", and the " + bytes + " of the partial record are left out.";
  }
  const std::string left_out =
      h.left_out_bytes == 0 ? "no bytes are left out"
                            : "the " + bytes + " of a partial record after them are left out";
  return "the data record count (" + field +
         ") is -1, unknown (the recording was not closed), so the records are counted from the "
         "file size: " +
         used + ", and " + left_out + ".";
}

bool IsAnnotationSignal(std::string_view sites) {
  return Strip(sites) == "EDF Annotations";
}

std::int64_t EdfHeader::RecordBytes() const {
  std::int64_t n = 0;
  for (const EdfSignalHeader& s : signals) n += s.RecordBytes();
  return n;
}

std::int64_t EdfHeader::SignalOffset(std::size_t signal) const {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < signal && i < signals.size(); ++i) n += signals[i].RecordBytes();
  return n;
}

std::optional<double> EdfHeader::SignalRate(std::size_t signal) const {
  const std::optional<double> d = record_duration;
  if (!d || !std::isfinite(*d) || *d <= 0) return std::nullopt;
  return static_cast<double>(signals[signal].samples_per_record) / *d;
}

SignalRun EdfHeader::Run(std::size_t signal, std::uint64_t max_records) const {
  SignalRun run;
  run.first_byte = static_cast<std::uint64_t>(header_bytes + SignalOffset(signal));
  run.record_bytes = static_cast<std::uint64_t>(RecordBytes());
  run.samples_per_record = static_cast<std::uint64_t>(signals[signal].samples_per_record);
  run.records = record_count > 0 ? static_cast<std::uint64_t>(record_count) : 0;
  run.records = std::min(run.records, max_records);
  return run;
}

Result<std::optional<EdfHeader>> ReadEDFHeader(const std::filesystem::path& path) {
  auto opened = OpenEdf(path);
  if (!opened) return std::unexpected(opened.error());
  if (!*opened) return std::optional<EdfHeader>();
  const RandomAccessFile& file = (*opened)->file;
  const HeaderRecord& h = (*opened)->header;

  EdfHeader out;
  out.file_size = file.size();
  out.version = Text(h, fixedhdr::kVersion);
  out.patient = Text(h, fixedhdr::kPatient);
  out.recording = Text(h, fixedhdr::kRecording);
  out.start_date = Text(h, fixedhdr::kStartDate);
  out.start_time = Text(h, fixedhdr::kStartTime);
  out.header_bytes = h.header_bytes;
  out.reserved = Text(h, fixedhdr::kReserved);
  out.record_count = h.record_count;
  out.counted_from_size = h.record_count != h.declared_records;
  out.declared_records = h.declared_records;
  out.left_out_bytes = h.left_out_bytes;
  out.record_duration_text = Text(h, fixedhdr::kRecordDuration);
  out.record_duration = RecordDuration(h);
  for (std::int64_t i = 0; i < h.ns; ++i) {
    EdfSignalHeader s;
    s.sites = Text(h, signalhdr::kSites, i);
    s.label = SiteLabel(s.sites);
    s.transducer = Text(h, signalhdr::kTransducer, i);
    s.unit = Text(h, signalhdr::kUnit, i);
    s.phys_min = Text(h, signalhdr::kPhysMin, i);
    s.phys_max = Text(h, signalhdr::kPhysMax, i);
    s.dig_min = Text(h, signalhdr::kDigMin, i);
    s.dig_max = Text(h, signalhdr::kDigMax, i);
    s.prefilters = Text(h, signalhdr::kPrefilters, i);
    s.samples_per_record = h.samples_per_record[static_cast<std::size_t>(i)];
    out.signals.push_back(std::move(s));
  }
  return out;
}

}  // namespace corvane::edf
