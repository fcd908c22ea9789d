// The EDF reader: the header of one EDF file, its start and patient, the scales of its signals
// and their samples. edf/compat.h holds `GetDataFromEDF`, which takes the converter's signal
// in one call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "edf/edf_dates.h"
#include "edf/edf_layout.h"
#include "edf/edf_samples.h"
#include "util/error.h"

namespace corvane::edf {

// What the header says of the recording's start and of the patient, in the texts the import
// details use.
struct EdfFacts {
  std::string startdate;  // recording start date, "MM/DD/YYYY"
  std::string starttime;  // recording start time, 'hh:mm:ss'
  std::string bdate;      // patient birthdate, "MM/DD/YYYY"; empty when the header gives none
  std::string bsex;       // patient sex subfield; empty when the header gives none

  bool operator==(const EdfFacts&) const = default;
};

// The code of an error whose start date or time field names no moment: a year, day or month
// that is not a whole number, a day the calendar does not have, an hour past 23, a minute or
// second past 59.
inline constexpr int kStartUnreadable = 11;

// True when `message`, an error of this reader, says the file ends before its header or its
// declared data records do: the file was cut short (a copy that stopped early), as opposed to
// a header that is not valid.
bool EndsEarly(std::string_view message);

// The label rule: the label field split at single spaces; exactly two pieces give the second,
// anything else the first, stripped. 'EEG Fpz-Cz' gives 'Fpz-Cz', 'C3' gives 'C3', 'EEG C3 A1'
// gives 'EEG', 16 spaces give ''.
std::string SiteLabel(std::string_view sites);

// True for the label field of an EDF+ annotation signal ("EDF Annotations").
bool IsAnnotationSignal(std::string_view sites);

// One signal's header entries, as texts stripped at both ends (UTF-8), for display.
struct EdfSignalHeader {
  std::string sites;  // the label field
  std::string label;  // SiteLabel(sites)
  std::string transducer;
  std::string unit;
  std::string phys_min;
  std::string phys_max;
  std::string dig_min;
  std::string dig_max;
  std::string prefilters;
  std::int64_t samples_per_record = 0;

  // Bytes of one of its samples in a data record.
  std::int64_t SampleBytes() const { return kEdfSampleBytes; }
  // Bytes of its samples in one data record.
  std::int64_t RecordBytes() const { return SampleBytes() * samples_per_record; }
};

// The data record count of a header written while recording: the count is not known.
inline constexpr std::int64_t kUnknownRecordCount = -1;

// The whole header record of one file, checked when it is read: the header size, the signal
// count and every signal's samples per record are numbers that fit the file, and the file holds
// every declared data record. Two kinds of file are read as far as their complete records
// reach, counted from the file size: a count of -1 (unknown), and a last declared record that
// is partial (the file ends inside it). A file that lacks more than its last record is refused.
struct EdfHeader {
  std::uint64_t file_size = 0;
  std::string version;
  std::string patient;    // PatID
  std::string recording;  // locID
  std::string start_date;
  std::string start_time;
  std::int64_t header_bytes = 0;
  std::string reserved;           // filler1 ("EDF+C", "EDF+D" or empty)
  std::int64_t record_count = 0;  // the data records read: declared, or counted from size
  // Set when record_count was counted from the file size: nbrDataRec as the header gives it,
  // and the bytes after the complete records, which are not read.
  bool counted_from_size = false;
  std::int64_t declared_records = 0;
  std::uint64_t left_out_bytes = 0;
  std::string record_duration_text;
  std::optional<double> record_duration;  // nullopt when not a number
  std::vector<EdfSignalHeader> signals;

  // Bytes of one data record: the samples of every signal.
  std::int64_t RecordBytes() const;
  // Where signal `signal`'s samples start within a data record: the bytes of the signals
  // before it.
  std::int64_t SignalOffset(std::size_t signal) const;
  // Samples per second of signal `signal`: its samples per record over the record duration;
  // nullopt when the duration is not a number, not finite, or not above 0 (the rate is
  // unknown).
  std::optional<double> SignalRate(std::size_t signal) const;
  // Where signal `signal`'s samples lie in the data records: every declared record (none when
  // the count is -1 or 0), at most `max_records`.
  SignalRun Run(std::size_t signal, std::uint64_t max_records = UINT64_MAX) const;
};

// What a header whose records were counted from the file size tells the user: the declared
// count, the complete records (and their seconds) that are read, and the bytes after them that
// are not; empty when the count is the declared one.
std::string RecordsCounted(const EdfHeader& header);

// nullopt inside: the file is not EDF (its version field, stripped, is not "0"), to be skipped
// silently. error: a clear message naming the file, the field and the byte offset where it
// matters (a header or data that ends early, a read the system refused, a number that is not a
// number).
Result<std::optional<EdfHeader>> ReadEDFHeader(const std::filesystem::path& path);

// The start and the patient, from a header ReadEDFHeader read from `path`. error: the start
// names no moment (code kStartUnreadable).
Result<EdfFacts> ReadEDFFacts(const std::filesystem::path& path, const EdfHeader& header);

// How one signal's counts become physical values in microvolts: value = count * scale + offset.
struct EdfGain {
  double scale = 0;   // µV per count (the signal's own unit when it is not a voltage)
  double offset = 0;  // the value of count 0: 0 unless the range is asymmetric
  // What was mended, for the user: a unit converted or unknown.
  std::vector<std::string> warnings;
  // An asymmetric range's gain, and that its offset is not stored; empty for a symmetric
  // range. For a caller that stores the counts as they are, without the offset.
  std::string offset_warning;
};

// The scale of signal `index` (0 first) as the product stores it: physMax / digMax, unmended.
// error: as for ReadEDFGain's range fields.
Result<double> ReadEDFScale(const std::filesystem::path& path, const EdfHeader& header,
                            std::size_t index);

// The gain of signal `index` (0 first). Its scale is physMax / digMax, as ReadEDFScale
// derives it, mended where that is plainly wrong:
// - when it differs from the true gain (physMax - physMin) / (digMax - digMin) by more than
//   one part in a thousand (an asymmetric range), the true gain is taken, with its offset and
//   the warning (offset_warning) for a caller that does not store the offset;
// - a unit of V, mV or nV is converted to µV; uV and µV stay; any other unit is kept, with a
//   warning naming it.
// Files within that tolerance, in uV, keep physMax / digMax exactly. error: a range field
// (physMin, physMax, digMin, digMax) that is not a number or not finite, a digital maximum of
// 0, a digital minimum equal to the digital maximum (naming the field and its byte offset).
Result<EdfGain> ReadEDFGain(const std::filesystem::path& path, const EdfHeader& header,
                            std::size_t index);

// Every sample of signal `index` (0 first) of the file ReadEDFHeader read as `header`, in record
// order, from at most `max_records` data records. error: the file ends early, or has changed
// since the header was read.
Result<std::vector<std::int16_t>> ReadEDFSignal(const std::filesystem::path& path,
                                                const EdfHeader& header, std::size_t index,
                                                std::uint64_t max_records = UINT64_MAX);

// ReadEDFSignal of each of `indices`, in that order, each failing or not on its own; the signals
// are read together, in one pass over the records, where that takes fewer reads.
std::vector<Result<std::vector<std::int16_t>>> ReadEDFSignals(const std::filesystem::path& path,
                                                              const EdfHeader& header,
                                                              std::span<const std::size_t> indices);

}  // namespace corvane::edf
