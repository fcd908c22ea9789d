// RAW header fields by lookup name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "raw/layout.h"
#include "util/random_access_file.h"

namespace corvane::raw {

// The record a field is taken from.
enum class FieldSource { kMainHeader, kExtendedBlock, kFirstChannel };

struct HeaderFieldCond {
  FieldSource source;
  FieldSpec field;  // name, offset and width within the record, and its kind
};

// The header fields that have a lookup name, in lookup order, and where each is read.
inline constexpr std::array<HeaderFieldCond, 17> HEADERFIELDCOND{{
    {FieldSource::kMainHeader, hgfmt::kFileType},
    {FieldSource::kMainHeader, hgfmt::kVersion},
    {FieldSource::kMainHeader, hgfmt::kDateCode},
    {FieldSource::kMainHeader, hgfmt::kTimeCode},
    {FieldSource::kMainHeader, hgfmt::kClientCode},
    {FieldSource::kMainHeader, hgfmt::kClientName},
    {FieldSource::kMainHeader, hgfmt::kMachineId},
    {FieldSource::kMainHeader, hgfmt::kClockRate},
    {FieldSource::kMainHeader, hgfmt::kNumberChannels},
    {FieldSource::kMainHeader, hgfmt::kFormatString},
    {FieldSource::kExtendedBlock, hxtra::kLCode},
    {FieldSource::kExtendedBlock, hxtra::kSubset},
    {FieldSource::kExtendedBlock, hxtra::kBSex},
    {FieldSource::kExtendedBlock, hxtra::kFiller},
    {FieldSource::kExtendedBlock, hxtra::kJdob},
    {FieldSource::kExtendedBlock, hxtra::kXGuid},
    {FieldSource::kFirstChannel, hchanfmt::kDeviceType},
}};

// The lookup names, taken from HEADERFIELDCOND in the same order.
inline constexpr auto HEADERFIELDNAMES = [] {
  std::array<std::string_view, HEADERFIELDCOND.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = HEADERFIELDCOND[i].field.name;
  return names;
}();

// A field's value: a text (the file's bytes cut with cstring at the field's width), a number
// as stored, or for "ALL" the list of names.
using HeaderFieldValue = std::variant<std::string, std::uint64_t, std::vector<std::string>>;

// `rawheaderfield` [product name]
// The value of header field `name` (one of HEADERFIELDNAMES, or "ALL"). nullopt for an
// unreadable header, a version that is not valid, an unknown name, or an extended block or
// first channel header that cannot be read. `prt` gives the reason of a failure as a
// diagnostic line (util/diagnostics.h).
std::optional<HeaderFieldValue> rawheaderfield(const RandomAccessFile& file, std::string_view name,
                                               bool prt);

}  // namespace corvane::raw
