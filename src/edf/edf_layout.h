// The EDF header record: its field tables and the getters that read one field from it.
// edf/compat.h holds the getters by field name (`getintfield` and the others).
//
// An EDF header is a fixed part of 256 bytes followed by 256 bytes per signal. Every field is
// fixed-width ASCII. Per-signal fields are stored field by field: all signals' labels first,
// then all transducers, and so on, so each per-signal field is a column of `ns` entries.
//
//   fixedhdr   the fixed part, 256 bytes at offset 0
//   signalhdr  one signal's share of the rest, 256 bytes: a field at `offset` in this table
//              starts its column at 256 + offset * ns, and signal k's entry k * width later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.h"
#include "util/tiles.h"

namespace corvane::edf {

struct EdfFieldSpec {
  std::string_view name;
  std::int64_t offset;  // fixed part: from the start of the file; per-signal: see above
  std::int64_t width;   // characters
  bool per_signal;
};

// True when the fields tile [0, total) in order with no gap or overlap.
template <std::size_t N>
constexpr bool Tiles(const std::array<EdfFieldSpec, N>& fields, std::int64_t total) {
  return corvane::Tiles(fields, &EdfFieldSpec::width, total);
}

namespace fixedhdr {
inline constexpr EdfFieldSpec kVersion{"version", 0, 8, false};
inline constexpr EdfFieldSpec kPatient{"PatID", 8, 80, false};
inline constexpr EdfFieldSpec kRecording{"locID", 88, 80, false};
inline constexpr EdfFieldSpec kStartDate{"StartDate", 168, 8, false};
inline constexpr EdfFieldSpec kStartTime{"StartTime", 176, 8, false};
inline constexpr EdfFieldSpec kHeaderBytes{"hdrsize", 184, 8, false};
inline constexpr EdfFieldSpec kReserved{"filler1", 192, 44, false};
inline constexpr EdfFieldSpec kRecordCount{"nbrDataRec", 236, 8, false};
inline constexpr EdfFieldSpec kRecordDuration{"durationDataRec", 244, 8, false};
inline constexpr EdfFieldSpec kSignalCount{"nrsignals", 252, 4, false};
inline constexpr std::array kFields{kVersion,        kPatient,     kRecording, kStartDate,
                                    kStartTime,      kHeaderBytes, kReserved,  kRecordCount,
                                    kRecordDuration, kSignalCount};
inline constexpr std::int64_t kSize = 256;
static_assert(Tiles(kFields, kSize));
}  // namespace fixedhdr

namespace signalhdr {
inline constexpr EdfFieldSpec kSites{"Sites", 0, 16, true};
inline constexpr EdfFieldSpec kTransducer{"transducer", 16, 80, true};
inline constexpr EdfFieldSpec kUnit{"unit", 96, 8, true};
inline constexpr EdfFieldSpec kPhysMin{"physMin", 104, 8, true};
inline constexpr EdfFieldSpec kPhysMax{"physMax", 112, 8, true};
inline constexpr EdfFieldSpec kDigMin{"digMin", 120, 8, true};
inline constexpr EdfFieldSpec kDigMax{"digMax", 128, 8, true};
inline constexpr EdfFieldSpec kPrefilters{"prefilters", 136, 80, true};
inline constexpr EdfFieldSpec kSamplesPerRecord{"nrinDataRec", 216, 8, true};
inline constexpr EdfFieldSpec kReserved{"filler2", 224, 32, true};
inline constexpr std::array kFields{
    kSites,  kTransducer, kUnit,       kPhysMin,          kPhysMax,
    kDigMin, kDigMax,     kPrefilters, kSamplesPerRecord, kReserved};
inline constexpr std::int64_t kSize = 256;
static_assert(Tiles(kFields, kSize));
}  // namespace signalhdr

// Size of the fixed part of the header, and of each signal's part.
inline constexpr std::int64_t kEdfFixedHeaderBytes = fixedhdr::kSize;
inline constexpr std::int64_t kEdfSignalHeaderBytes = signalhdr::kSize;

// Bytes of one sample in the data records: a 16-bit little-endian two's complement integer.
inline constexpr std::int64_t kEdfSampleBytes = 2;

// `EDFHdrLayout` [product name]
// The header fields in file order, with the widths of the EDF standard.
inline constexpr std::array<EdfFieldSpec, fixedhdr::kFields.size() + signalhdr::kFields.size()>
    EDFHdrLayout = [] {
      std::array<EdfFieldSpec, fixedhdr::kFields.size() + signalhdr::kFields.size()> all{};
      std::size_t i = 0;
      for (const EdfFieldSpec& f : fixedhdr::kFields) all[i++] = f;
      for (const EdfFieldSpec& f : signalhdr::kFields) all[i++] = f;
      return all;
    }();

// `engmos` [product name]
// The English month abbreviations of EDF+ dates ("02-AUG-1951"), January first.
inline constexpr std::array<std::string_view, 12> engmos{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Where one field lies: its byte offset from the start of the file (for a per-signal field, the
// first signal's entry), its width, and the signal count the location was made for.
struct EdfFieldLocation {
  std::int64_t offset = 0;
  std::int64_t width = 0;
  std::int64_t ns = 0;
  bool per_signal = false;
  std::string_view name;
};

// Where field `f` lies in the header of `ns` signals. A per-signal field's column is width * ns
// long, or width long when ns is 0 (so the columns of a header without signals still follow
// one another: "Sites" at 256, "transducer" at 272). A negative ns is taken as 0.
constexpr EdfFieldLocation Locate(const EdfFieldSpec& f, std::int64_t ns) {
  if (ns < 0) ns = 0;
  const std::int64_t offset =
      f.per_signal ? kEdfFixedHeaderBytes + f.offset * (ns == 0 ? 1 : ns) : f.offset;
  return {offset, f.width, ns, f.per_signal, f.name};
}

// How messages name a field: "field 'digMax' of signal 2 at byte 520" (signals counted from 1;
// `index` counts from 0).
std::string DescribeField(const EdfFieldLocation& loc, std::int64_t index = 0);

// The readers of one field: for a per-signal field, of signal `index` (0 first); its entry lies
// at offset + index * width. Each strips white space at both ends of the field's characters
// from `header` (the header bytes from the start of the file), and fails, with a message naming
// the field and its byte offset, when `index` is outside [0, ns) of a per-signal field, the
// header ends inside the field, or (for numbers) the text is not a number.

// 0 for an empty field, else the base-10 integer.
Result<std::int64_t> ReadIntField(const EdfFieldLocation& loc, std::string_view header,
                                  std::int64_t index = 0);
// 0.0 for an empty field, else the real number.
Result<double> ReadFloatField(const EdfFieldLocation& loc, std::string_view header,
                              std::int64_t index = 0);
// The stripped text, as UTF-8 (bytes that are not UTF-8 are taken as Latin-1).
Result<std::string> ReadTextField(const EdfFieldLocation& loc, std::string_view header,
                                  std::int64_t index = 0);

}  // namespace corvane::edf
