#include "edf/edf_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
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
  std::int64_t header_bytes = 0;  // hdrsize: where the data records start
  std::int64_t record_count = 0;  // as declared; -1 or 0 reads none
  std::int64_t record_bytes = 0;
  std::vector<std::int64_t> samples_per_record;  // per signal
};

std::string Prefix(const std::filesystem::path& path) {
  return PathToUtf8(path) + ": ";
}

// nullopt inside: not EDF.
std::expected<std::optional<HeaderRecord>, std::string> ReadHeaderRecord(
    const RandomAccessFile& file) {
  const std::string at = Prefix(file.path());
  const std::uint64_t size = file.size();

  Bytes fixed;
  const std::uint64_t fixed_len = std::min<std::uint64_t>(size, kEdfFixedHeaderBytes);
  if (!file.ReadAt(0, fixed_len, &fixed)) return std::unexpected(at + "cannot read the header");
  const std::string_view version =
      AsText(ByteSpan(fixed).first(std::min<std::size_t>(8, fixed.size())));
  if (Strip(version) != "0") return std::optional<HeaderRecord>();
  if (size < static_cast<std::uint64_t>(kEdfFixedHeaderBytes)) {
    return std::unexpected(at + "the file ends at byte " + std::to_string(size) +
                           ", inside the fixed part of the header (256 bytes)");
  }

  HeaderRecord h;
  const std::string_view fixed_text = AsText(fixed);
  const EdfFieldLocation hdrsize_at = Locate(fixedhdr::kHeaderBytes, 0);
  const EdfFieldLocation ns_at = Locate(fixedhdr::kSignalCount, 0);
  auto hdrsize = ReadIntField(hdrsize_at, fixed_text);
  if (!hdrsize) return std::unexpected(at + hdrsize.error());
  auto ns = ReadIntField(ns_at, fixed_text);
  if (!ns) return std::unexpected(at + ns.error());
  if (*ns < 0) {
    return std::unexpected(at + DescribeField(ns_at) + ": " + std::to_string(*ns) +
                           " is not a signal count");
  }
  // Both fields are at most 8 characters wide, so this arithmetic stays far from overflow.
  const std::int64_t needed = kEdfFixedHeaderBytes + kEdfSignalHeaderBytes * *ns;
  if (*hdrsize < needed) {
    return std::unexpected(at + DescribeField(hdrsize_at) + ": a header of " +
                           std::to_string(*hdrsize) + " bytes cannot hold " + std::to_string(*ns) +
                           " signals (" + std::to_string(needed) + " bytes)");
  }
  if (static_cast<std::uint64_t>(*hdrsize) > size) {
    return std::unexpected(at + DescribeField(hdrsize_at) + ": the header of " +
                           std::to_string(*hdrsize) + " bytes is longer than the file (" +
                           std::to_string(size) + " bytes)");
  }
  h.ns = *ns;
  h.header_bytes = *hdrsize;

  Bytes whole;
  if (!file.ReadAt(0, static_cast<std::uint64_t>(needed), &whole))
    return std::unexpected(at + "cannot read the header");
  h.bytes.assign(AsText(whole));
  const EdfFieldLocation records_at = Locate(fixedhdr::kRecordCount, h.ns);
  auto records = ReadIntField(records_at, h.bytes);
  if (!records) return std::unexpected(at + records.error());
  h.record_count = *records;

  h.samples_per_record.reserve(static_cast<std::size_t>(h.ns));
  std::int64_t record_samples = 0;
  const EdfFieldLocation spr_at = Locate(signalhdr::kSamplesPerRecord, h.ns);
  for (std::int64_t i = 0; i < h.ns; ++i) {
    auto n = ReadIntField(spr_at, h.bytes, i);
    if (!n) return std::unexpected(at + n.error());
    if (*n < 0) {
      return std::unexpected(at + DescribeField(spr_at, i) + ": " + std::to_string(*n) +
                             " is not a sample count");
    }
    h.samples_per_record.push_back(*n);
    record_samples += *n;  // at most 9999 signals of at most 99999999 samples
  }
  h.record_bytes = 2 * record_samples;

  if (h.record_count > 0 && h.record_bytes > 0) {
    const std::uint64_t data = size - static_cast<std::uint64_t>(h.header_bytes);
    const auto rec = static_cast<std::uint64_t>(h.record_bytes);
    const std::uint64_t whole_records = data / rec;
    if (whole_records < static_cast<std::uint64_t>(h.record_count)) {
      return std::unexpected(
          at + "the file ends at byte " + std::to_string(size) + ", inside data record " +
          std::to_string(whole_records + 1) + " of the " + std::to_string(h.record_count) +
          " that " + DescribeField(records_at) + " declares (" + std::to_string(rec) +
          " bytes each from byte " + std::to_string(h.header_bytes) + "); the file is truncated");
    }
  }
  return h;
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

}  // namespace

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

bool IsAnnotationSignal(std::string_view sites) {
  return Strip(sites) == "EDF Annotations";
}

std::int64_t EdfHeader::RecordBytes() const {
  std::int64_t n = 0;
  for (const EdfSignalHeader& s : signals) n += 2 * s.samples_per_record;
  return n;
}

std::expected<std::optional<EdfHeader>, std::string> ReadEDFHeader(
    const std::filesystem::path& path) {
  auto file = RandomAccessFile::Open(path);
  if (!file) return std::unexpected(file.error());
  auto record = ReadHeaderRecord(*file);
  if (!record) return std::unexpected(record.error());
  if (!*record) return std::optional<EdfHeader>();
  const HeaderRecord& h = **record;

  EdfHeader out;
  out.file_size = file->size();
  out.version = Text(h, fixedhdr::kVersion);
  out.patient = Text(h, fixedhdr::kPatient);
  out.recording = Text(h, fixedhdr::kRecording);
  out.start_date = Text(h, fixedhdr::kStartDate);
  out.start_time = Text(h, fixedhdr::kStartTime);
  out.header_bytes = h.header_bytes;
  out.reserved = Text(h, fixedhdr::kReserved);
  out.record_count = h.record_count;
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

std::expected<std::optional<EdfData>, std::string> GetDataFromEDF(
    const std::filesystem::path& path) {
  auto file = RandomAccessFile::Open(path);
  if (!file) return std::unexpected(file.error());
  auto record = ReadHeaderRecord(*file);
  if (!record) return std::unexpected(record.error());
  if (!*record) return std::optional<EdfData>();
  const HeaderRecord& h = **record;
  const std::string at = Prefix(path);

  EdfData data;
  EdfFacts& info = data.info;

  // Patient identification: subfields at single spaces; the second is the sex, the third the
  // birthdate. A free-text field of fewer than three subfields gives neither.
  const std::string patient = Text(h, fixedhdr::kPatient);
  const std::vector<std::string_view> sub = Split(patient, ' ');
  if (sub.size() >= 3) {
    info.bsex = std::string(Strip(sub[1]));
    info.bdate = convertdate(Strip(sub[2]));
  }

  const std::string start_date = Text(h, fixedhdr::kStartDate);
  std::optional<std::string> date = convertdotdate(start_date);
  if (!date) {
    return std::unexpected(at + DescribeField(At(h, fixedhdr::kStartDate)) + ": the year of \"" +
                           start_date +
                           "\" is not a number, so the recording's start date cannot be read");
  }
  info.startdate = std::move(*date);
  info.starttime = convertdottime(Text(h, fixedhdr::kStartTime));

  data.record_duration = RecordDuration(h);

  std::optional<std::int64_t> taken;
  for (std::int64_t i = 0; i < h.ns; ++i) {
    const std::string sites = Text(h, signalhdr::kSites, i);
    data.labels.push_back(SiteLabel(sites));
    if (!taken && !IsAnnotationSignal(sites)) taken = i;
  }
  if (h.ns == 0) return data;
  if (!taken) {
    return std::unexpected(at +
                           "no signal to convert: every signal is an \"EDF Annotations\" "
                           "signal; pick an EDF file that holds a recorded signal");
  }

  const std::int64_t k = *taken;
  const EdfFieldLocation phys_max_at = At(h, signalhdr::kPhysMax);
  const EdfFieldLocation dig_max_at = At(h, signalhdr::kDigMax);
  auto phys_max = ReadFloatField(phys_max_at, h.bytes, k);
  if (!phys_max) return std::unexpected(at + phys_max.error());
  auto dig_max = ReadFloatField(dig_max_at, h.bytes, k);
  if (!dig_max) return std::unexpected(at + dig_max.error());
  if (!std::isfinite(*phys_max)) {
    return std::unexpected(at + DescribeField(phys_max_at, k) +
                           ": the physical maximum is not a finite number");
  }
  if (*dig_max == 0) {
    return std::unexpected(at + DescribeField(dig_max_at, k) +
                           ": the digital maximum is 0, so no scale can be derived from it");
  }
  if (!std::isfinite(*dig_max)) {
    return std::unexpected(at + DescribeField(dig_max_at, k) +
                           ": the digital maximum is not a finite number");
  }
  data.signal_index = static_cast<std::size_t>(k);
  data.samples_per_record = h.samples_per_record[static_cast<std::size_t>(k)];
  data.scales.push_back(*phys_max / *dig_max);

  std::int64_t before = 0;
  for (std::int64_t i = 0; i < k; ++i) before += h.samples_per_record[static_cast<std::size_t>(i)];
  SignalRun run;
  run.first_byte = static_cast<std::uint64_t>(h.header_bytes + 2 * before);
  run.record_bytes = static_cast<std::uint64_t>(h.record_bytes);
  run.samples_per_record = static_cast<std::uint64_t>(data.samples_per_record);
  run.records = h.record_count > 0 ? static_cast<std::uint64_t>(h.record_count) : 0;
  auto samples = ReadSignalRun(*file, run);
  if (!samples) return std::unexpected(samples.error());
  data.samples.push_back(std::move(*samples));
  return data;
}

}  // namespace corvane::edf
