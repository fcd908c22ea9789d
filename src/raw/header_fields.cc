/*
 * Finds one header field by its lookup name and returns it as a text or a number. The main header
 * is read and its version checked first, because the version decides where the other two records
 * lie. The name's position then selects the record and the bytes that FieldValue decodes. The
 * extended block and channel header are read only for names outside the main header, so a file
 * that ends right after its main header still answers the rest.
 */
#include "raw/header_fields.h"

#include <algorithm>

#include "raw/debugprint.h"
#include "raw/events.h"

namespace corvane::raw {

namespace {

HeaderFieldValue FieldValue(ByteSpan record, const FieldSpec& f) {
  const std::uint8_t* p = record.data() + f.offset;
  switch (f.type) {
    case FieldType::kU8:
      return std::uint64_t{*p};
    case FieldType::kU16:
      return std::uint64_t{DecodeFixed16(p)};
    case FieldType::kU32:
      return std::uint64_t{DecodeFixed32(p)};
    // Only text fields arrive here, as HEADERFIELDCOND holds no kF64 or kReserved field.
    default:
      return cstring(AsText(record.subspan(f.offset, f.size)), f.size);
  }
}

}  // namespace

std::optional<HeaderFieldValue> rawheaderfield(const RandomAccessFile& file, std::string_view name,
                                               bool prt) {
  std::uint8_t hbuf[hgfmt::kSize];
  MainHeader h;
  if (!file.ReadAt(0, hbuf) || !DecodeMainHeader(ByteSpan(hbuf), &h)) {
    if (prt) DebugLine("header struct error");
    return std::nullopt;
  }
  if (!IsValidFormat(h.version)) return std::nullopt;
  if (name == "ALL")
    return std::vector<std::string>(HEADERFIELDNAMES.begin(), HEADERFIELDNAMES.end());
  const auto it = std::find(HEADERFIELDNAMES.begin(), HEADERFIELDNAMES.end(), name);
  if (it == HEADERFIELDNAMES.end()) {
    if (prt) DebugLine(std::string(name) + " not in list");
    return std::nullopt;
  }
  const HeaderFieldCond& cond = HEADERFIELDCOND[it - HEADERFIELDNAMES.begin()];
  if (cond.source == FieldSource::kMainHeader) return FieldValue(hbuf, cond.field);

  // The extended block and the first channel header.
  std::uint8_t xbuf[hxtra110::kSize] = {};
  std::uint8_t cbuf[hchanfmt::kSize];
  if (h.version == 110) {
    if (!file.ReadAt(hgfmt::kSize, xbuf) || !file.ReadAt(kChannelTable110, cbuf)) {
      if (prt) DebugLine("seek error to extras");
      return std::nullopt;
    }
  } else {
    Bytes slots;
    // All 15 slots, 300 bytes from 270 on, must be readable although only the first is used: a
    // file shorter than 570 bytes fails here even for a channel field.
    if (!file.ReadAt(kChannelTable106, std::uint64_t{kSlots106} * hchanfmt::kSize, &slots)) {
      if (prt) DebugLine("error reading chds");
      return std::nullopt;
    }
    std::copy_n(slots.begin(), hchanfmt::kSize, cbuf);
    // Fills 60 of the 64 bytes. The last field with a lookup name, XGUID, ends at byte 56, so the
    // zeros left at the end are never returned.
    if (!file.ReadAt(kExtended106, std::span<std::uint8_t>(xbuf, hxtra::kSize))) {
      if (prt) DebugLine("extra header struct error");
      return std::nullopt;
    }
  }
  if (cond.source == FieldSource::kFirstChannel) return FieldValue(cbuf, cond.field);
  return FieldValue(xbuf, cond.field);
}

}  // namespace corvane::raw
