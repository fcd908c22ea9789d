// The EDF+ writer: a continuous recording (EDF+C) of ordinary signals in data records of whole
// seconds, with an "EDF Annotations" signal after them. Encodes the whole file in memory, or
// the header and then one record at a time; the caller puts the bytes in place (through a
// temporary file and a rename).
//
// Every header text is printable ASCII and fits its field of the EDF layout (edf_layout.h);
// numbers are written left-aligned and padded with spaces, as the readers expect.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "util/coding.h"
#include "util/error.h"

namespace corvane::edf {

// An ordinary signal. Its samples are digital values within [dig_min, dig_max]; a signal
// shorter than the records is padded with zeros.
struct EdfOutSignal {
  std::string label;      // at most 16 characters
  std::string dimension;  // at most 8 characters, such as "uV"
  std::string phys_min;   // the physical range as written, at most 8 characters each
  std::string phys_max;
  std::int32_t dig_min = -32768;
  std::int32_t dig_max = 32767;
  std::int64_t samples_per_record = 0;
  std::vector<std::int16_t> samples;
};

// A text annotation at `onset` seconds from the start, without duration. The text is UTF-8;
// the bytes 0, 20 and 21 (the separators of the annotation lists) are not allowed in it.
struct EdfAnnotation {
  double onset = 0;
  std::string text;
};

// The recording start, as the header's "dd.mm.yy" and "hh.mm.ss" store it. EDF+ reads the
// two-digit year as 1985..2084, so only those years can be written.
struct EdfStart {
  int year = 1985, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

struct EdfPlusFile {
  std::string patient;    // the EDF+ patient subfields, at most 80 characters
  std::string recording;  // the EDF+ recording subfields, at most 80 characters
  EdfStart start;
  std::int64_t record_seconds = 1;
  std::vector<EdfOutSignal> signals;
  std::vector<EdfAnnotation> annotations;  // each is filed in the record its onset falls in
};

// The first and last years an EDF+ start date can hold.
inline constexpr int kEdfPlusFirstYear = 1985;
inline constexpr int kEdfPlusLastYear = 2084;

// The number of records: enough for the longest signal, and at least one.
std::int64_t RecordCount(const EdfPlusFile& file);
// The same for signals of lengths[i] samples, whatever they hold.
std::int64_t RecordCount(const EdfPlusFile& file, std::span<const std::int64_t> lengths);

// The whole file. Every record's annotation list begins with its time-keeping entry
// ("+<record start>" and an empty text). Fails, naming the field (and signal) at fault, for a
// text that is not printable ASCII or does not fit its field, a start outside 1985..2084 or
// not a real date and time, a sample outside its digital range, an annotation text holding a
// separator, or a file whose counts do not fit the header's numbers.
Result<Bytes> EncodeEdfPlus(const EdfPlusFile& file);

// The file a record at a time, for signals whose samples are not all in memory: the header,
// then record after record, whose bytes, one after the other, are those EncodeEdfPlus gives.
class EdfPlusRecords {
 public:
  // The header of `file` and the layout of its records for signals of lengths[i] samples
  // (their `samples` not looked at), or with `lengths` empty for the samples the signals hold,
  // which are then checked as EncodeEdfPlus checks them. Fails as EncodeEdfPlus.
  static Result<EdfPlusRecords> Make(const EdfPlusFile& file,
                                     std::span<const std::int64_t> lengths = {});

  const std::string& header() const { return header_; }
  std::int64_t records() const { return records_; }
  std::int64_t record_bytes() const { return record_bytes_; }

  // Appends record r (from 0) to *out, with samples[i] signal i's samples of it: at most its
  // samples_per_record, fewer padded with zeros. Fails, naming the signal and the sample, for a
  // sample outside the signal's digital range.
  Result<void> AppendRecord(std::int64_t r, std::span<const std::span<const std::int16_t>> samples,
                            Bytes* out) const;

 private:
  struct Signal {
    std::string label;
    std::int32_t dig_min = 0, dig_max = 0;
    std::int64_t samples_per_record = 0;
  };

  std::string header_;
  std::int64_t records_ = 0;
  std::int64_t record_seconds_ = 1;
  std::int64_t record_bytes_ = 0;
  std::size_t annotation_bytes_ = 0;
  std::vector<Signal> signals_;
  // The annotation lists of the records that hold annotations, after the time-keeping entry.
  std::map<std::int64_t, std::string> annotations_;
};

// `v` (>= 0) written in at most `width` characters and rounded up: the most decimals that fit.
// 2262.23368 in 7 gives "2262.24". Empty when even the whole number does not fit.
std::string CeilText(double v, std::size_t width);

}  // namespace corvane::edf
