// The EDF library's entry points with pinned names and result shapes: kept for the callers that
// rely on them, each a thin wrapper over the library's own functions. New code calls those:
// Locate with the field tables and ReadIntField, ReadFloatField, ReadTextField for one field;
// ReadEDFHeader, ReadEDFFacts, ReadEDFScale (or ReadEDFGain) and ReadEDFSignal for a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edf/edf_layout.h"
#include "edf/edf_reader.h"
#include "util/error.h"

namespace corvane::edf {

// Field name -> location.
using EdfDict = std::map<std::string, EdfFieldLocation, std::less<>>;

// `MakeEDFDict` [product name]
// The field-location table for `ns` signals, by name.
// Locate for every field of EDFHdrLayout: with ns = 0, "Sites" lies at 256.
EdfDict MakeEDFDict(std::int64_t ns = 0);

// `getintfield` [product name]
// Reads field `name` of `table` as ReadIntField does; fails also for a name the table does not
// hold.
Result<std::int64_t> getintfield(const EdfDict& table, std::string_view name,
                                 std::string_view header, std::int64_t index = 0);
// `getfloatfield` [product name]
// Reads field `name` of `table` as ReadFloatField does; fails also for a name the table does not
// hold.
Result<double> getfloatfield(const EdfDict& table, std::string_view name, std::string_view header,
                             std::int64_t index = 0);
// `getstringfield` [product name]
// Reads field `name` of `table` as ReadTextField does; fails also for a name the table does not
// hold.
Result<std::string> getstringfield(const EdfDict& table, std::string_view name,
                                   std::string_view header, std::int64_t index = 0);

// One file's contribution to the channel set.
struct EdfData {
  EdfFacts info;                                   // the start and the patient
  std::vector<std::vector<std::int16_t>> samples;  // one array: the taken signal's samples
  std::vector<double> scales;                      // one scale: physMax / digMax
  std::vector<std::string> labels;                 // every signal's label (label rule)
  std::size_t signal_index = 0;                    // which signal was taken
  std::int64_t samples_per_record = 0;             // of the taken signal
  std::optional<double> record_duration;           // seconds; nullopt when unreadable
};

// `GetDataFromEDF` [product name]
// Reads one file: ReadEDFHeader, ReadEDFFacts, and ReadEDFScale and ReadEDFSignal of the taken
// signal, the first signal that is not an "EDF Annotations" signal. nullopt inside: the file is
// not EDF, to be skipped silently. A file that declares 0 signals gives empty samples, scales
// and labels. error: those readers' (a header or data that ends early, a read the system
// refused, a number that is not a number, a digital range that is not a range; a start that
// names no moment, with code kStartUnreadable), or a file with signals but none to convert.
// At most `max_records` data records are read (0: the header alone, with an empty sample
// array), so a caller that needs only part of a long file allocates only that part.
Result<std::optional<EdfData>> GetDataFromEDF(const std::filesystem::path& path,
                                              std::uint64_t max_records = UINT64_MAX);

}  // namespace corvane::edf
