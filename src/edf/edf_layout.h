// The EDF header record: its field table and the getters that read one field from it.
//
// An EDF header is a fixed part of 256 bytes followed by 256 bytes per signal. Every field is
// fixed-width ASCII. Per-signal fields are stored field by field: all signals' labels first,
// then all transducers, and so on.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace corvane::edf {

struct EdfFieldSpec {
  std::string_view name;
  std::int64_t width;  // characters
  bool per_signal;
};

// The header fields in file order, with the widths of the EDF standard.
inline constexpr std::array<EdfFieldSpec, 20> EDFHdrLayout{{
    {"version", 8, false},    {"PatID", 80, false},     {"locID", 80, false},
    {"StartDate", 8, false},  {"StartTime", 8, false},  {"hdrsize", 8, false},
    {"filler1", 44, false},   {"nbrDataRec", 8, false}, {"durationDataRec", 8, false},
    {"nrsignals", 4, false},  {"Sites", 16, true},      {"transducer", 80, true},
    {"unit", 8, true},        {"physMin", 8, true},     {"physMax", 8, true},
    {"digMin", 8, true},      {"digMax", 8, true},      {"prefilters", 80, true},
    {"nrinDataRec", 8, true}, {"filler2", 32, true},
}};

// Size of the fixed part of the header, and of each signal's part.
inline constexpr std::int64_t kEdfFixedHeaderBytes = 256;
inline constexpr std::int64_t kEdfSignalHeaderBytes = 256;

// The English month abbreviations of EDF+ dates ("02-AUG-1951"), January first.
inline constexpr std::array<std::string_view, 12> engmos{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Where one field lies: its byte offset from the start of the file (for a per-signal field, the
// first signal's entry), its width, and the signal count the table was built for.
struct EdfFieldLocation {
  std::int64_t offset = 0;
  std::int64_t width = 0;
  std::int64_t ns = 0;
  bool per_signal = false;
};

// Field name -> location.
using EdfDict = std::map<std::string, EdfFieldLocation, std::less<>>;

// The field-location table for `ns` signals. Offsets accumulate in layout order; a per-signal
// field advances the running offset by width * ns when ns is not 0, and every other field (and
// every field when ns is 0) by its width. With ns = 0, "Sites" lies at 256. A negative ns is
// taken as 0.
EdfDict MakeEDFDict(std::int64_t ns = 0);

// The getters read field `name` (for a per-signal field, of signal `index`, 0 first; the entry
// lies at offset + index * width) from `header`, the header bytes from the start of the file,
// and strip white space at both ends. They fail, with a message naming the field and its byte
// offset, when the field is unknown, `index` is outside [0, ns) of a per-signal field, the
// header ends inside the field, or (for numbers) the text is not a number.

// 0 for an empty field, else the base-10 integer.
std::expected<std::int64_t, std::string> getintfield(const EdfDict& table, std::string_view name,
                                                     std::string_view header,
                                                     std::int64_t index = 0);
// 0.0 for an empty field, else the real number.
std::expected<double, std::string> getfloatfield(const EdfDict& table, std::string_view name,
                                                 std::string_view header, std::int64_t index = 0);
// The stripped text, as UTF-8 (bytes that are not UTF-8 are taken as Latin-1).
std::expected<std::string, std::string> getstringfield(const EdfDict& table, std::string_view name,
                                                       std::string_view header,
                                                       std::int64_t index = 0);

}  // namespace corvane::edf
