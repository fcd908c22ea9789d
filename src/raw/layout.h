// The RAW recording layout, declared once for the writer, the readers and the rewrites.
//
// All numbers are little-endian; records are packed. Text fields are fixed-width and
// NUL-padded (a text that fills its field has no NUL). Offsets are absolute file positions;
// 0 means none.
//
//   hgfmt     main header, 270 bytes at offset 0
//   hxtra     extended block as read below format 110: 60 bytes, after 15 channel slots (570)
//   hxtra110  extended block of format 110: 64 bytes at 270; channel slots follow at 334
//   hchanfmt  channel header, 20 bytes per slot
//   hdbfmt    data block header, 14 bytes, then (size - 14) / 2 int16 samples
//   hctl      control block header, 8 bytes, then control entries up to its length
//   hcb       control entry head, 16 bytes, then (length - 16) more text bytes
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/coding.h"
#include "util/random_access_file.h"
#include "util/tiles.h"

namespace corvane::raw {

enum class FieldType { kText, kU8, kU16, kU32, kF64, kReserved };

struct FieldSpec {
  std::string_view name;  // lookup name, or empty for fields without one
  std::uint32_t offset;   // within its record
  std::uint32_t size;
  FieldType type;
};

// True when the fields tile [0, total) in order with no gap or overlap.
template <std::size_t N>
constexpr bool Tiles(const std::array<FieldSpec, N>& fields, std::uint32_t total) {
  return corvane::Tiles(fields, &FieldSpec::size, total);
}

namespace hgfmt {
inline constexpr FieldSpec kFileType{"FILETYPE", 0, 4, FieldType::kText};
inline constexpr FieldSpec kVersion{"VERSION", 4, 2, FieldType::kU16};
inline constexpr FieldSpec kDateCode{"DATECODE", 6, 4, FieldType::kU32};
inline constexpr FieldSpec kTimeCode{"TIMECODE", 10, 4, FieldType::kU32};
inline constexpr FieldSpec kClientCode{"CLIENTCODE", 14, 32, FieldType::kText};
inline constexpr FieldSpec kClientName{"CLIENTNAME", 46, 64, FieldType::kText};
inline constexpr FieldSpec kMachineId{"MACHINEID", 110, 4, FieldType::kU32};
inline constexpr FieldSpec kClockRate{"CLOCKRATE", 114, 2, FieldType::kU16};
inline constexpr FieldSpec kNumberChannels{"NUMBERCHANNELS", 116, 2, FieldType::kU16};
inline constexpr FieldSpec kFormatString{"FORMATSTRING", 118, 16, FieldType::kText};
inline constexpr FieldSpec kReserved{"", 134, 128, FieldType::kReserved};  // 32 x u32
inline constexpr FieldSpec kControlStart{"", 262, 4, FieldType::kU32};
inline constexpr FieldSpec kDataBlockSize{"", 266, 4, FieldType::kU32};
inline constexpr std::array kFields{
    kFileType,  kVersion,        kDateCode,     kTimeCode, kClientCode,   kClientName,   kMachineId,
    kClockRate, kNumberChannels, kFormatString, kReserved, kControlStart, kDataBlockSize};
inline constexpr std::uint32_t kSize = 270;
static_assert(Tiles(kFields, kSize));
}  // namespace hgfmt

// Extended block. Format 110 stores all 64 bytes; readers of older formats take 60 bytes; the
// format-106 writer stores only the first kWrittenPrefix bytes (LCODE to JDOB).
namespace hxtra {
inline constexpr FieldSpec kLCode{"LCODE", 0, 1, FieldType::kU8};
inline constexpr FieldSpec kSubset{"SUBSET", 1, 1, FieldType::kU8};
inline constexpr FieldSpec kBSex{"BSEX", 2, 1, FieldType::kU8};
inline constexpr FieldSpec kFiller{"FILLER", 3, 17, FieldType::kText};
inline constexpr FieldSpec kJdob{"JDOB", 20, 4, FieldType::kU32};
inline constexpr FieldSpec kXGuid{"XGUID", 24, 32, FieldType::kText};
inline constexpr FieldSpec kChannelTable{"", 56, 4, FieldType::kU32};
inline constexpr FieldSpec kWord60{"", 60, 4, FieldType::kU32};  // format 110 only
inline constexpr std::array kFields{kLCode, kSubset, kBSex, kFiller, kJdob, kXGuid, kChannelTable};
inline constexpr std::uint32_t kSize = 60;
inline constexpr std::uint32_t kWrittenPrefix = 24;
static_assert(Tiles(kFields, kSize));
static_assert(kXGuid.offset == kWrittenPrefix);
}  // namespace hxtra

namespace hxtra110 {
inline constexpr std::array kFields{hxtra::kLCode,        hxtra::kSubset, hxtra::kBSex,
                                    hxtra::kFiller,       hxtra::kJdob,   hxtra::kXGuid,
                                    hxtra::kChannelTable, hxtra::kWord60};
inline constexpr std::uint32_t kSize = 64;
static_assert(Tiles(kFields, kSize));
}  // namespace hxtra110

namespace hchanfmt {
inline constexpr FieldSpec kDeviceType{"DEVICETYPE", 0, 1, FieldType::kU8};
inline constexpr FieldSpec kUnused1{"", 1, 1, FieldType::kU8};
inline constexpr FieldSpec kRateDivisor{"", 2, 1, FieldType::kU8};
inline constexpr FieldSpec kLengthExclusion{"", 3, 1, FieldType::kU8};
inline constexpr FieldSpec kUnused4{"", 4, 4, FieldType::kU32};
inline constexpr FieldSpec kScale{"", 8, 8, FieldType::kF64};
inline constexpr FieldSpec kFirstBlock{"", 16, 4, FieldType::kU32};
inline constexpr std::array kFields{kDeviceType, kUnused1, kRateDivisor, kLengthExclusion,
                                    kUnused4,    kScale,   kFirstBlock};
inline constexpr std::uint32_t kSize = 20;
static_assert(Tiles(kFields, kSize));
}  // namespace hchanfmt

namespace hdbfmt {
inline constexpr FieldSpec kBlockSize{"", 0, 4, FieldType::kU32};
inline constexpr FieldSpec kUnused4{"", 4, 1, FieldType::kU8};
inline constexpr FieldSpec kUnused5{"", 5, 1, FieldType::kU8};
inline constexpr FieldSpec kUnused6{"", 6, 4, FieldType::kU32};
inline constexpr FieldSpec kNext{"", 10, 4, FieldType::kU32};
inline constexpr std::array kFields{kBlockSize, kUnused4, kUnused5, kUnused6, kNext};
inline constexpr std::uint32_t kSize = 14;
static_assert(Tiles(kFields, kSize));
}  // namespace hdbfmt

namespace hctl {
inline constexpr FieldSpec kLength{"", 0, 4, FieldType::kU32};
inline constexpr FieldSpec kNext{"", 4, 4, FieldType::kU32};
inline constexpr std::array kFields{kLength, kNext};
inline constexpr std::uint32_t kSize = 8;
static_assert(Tiles(kFields, kSize));
}  // namespace hctl

namespace hcb {
inline constexpr FieldSpec kLength{"", 0, 2, FieldType::kU16};
inline constexpr FieldSpec kAction{"", 2, 2, FieldType::kU16};
inline constexpr FieldSpec kTime{"", 4, 4, FieldType::kU32};
inline constexpr FieldSpec kText{"", 8, 8, FieldType::kText};
inline constexpr std::array kFields{kLength, kAction, kTime, kText};
inline constexpr std::uint32_t kSize = 16;
static_assert(Tiles(kFields, kSize));

// Action codes: bits 15-12 are the group, bits 11-4 the action, bits 3-0 the stream.
inline constexpr std::uint16_t kGroupMask = 0xF000;
inline constexpr std::uint16_t kActionSite = 0x4000;   // group 4, + channel: a site label
inline constexpr std::uint16_t kActionEvent = 0xF000;  // group 15, + kind * 16 + stream: an event
}  // namespace hcb

// Positions that follow from the layout.
inline constexpr std::uint32_t kSlots106 = 15;
inline constexpr std::uint32_t kSlots110 = 16;
inline constexpr std::uint32_t kChannelTable106 = hgfmt::kSize;                            // 270
inline constexpr std::uint32_t kChannelTable110 = hgfmt::kSize + hxtra110::kSize;          // 334
inline constexpr std::uint32_t kExtended106 = hgfmt::kSize + kSlots106 * hchanfmt::kSize;  // 570
inline constexpr std::uint32_t kControlStart106 = kExtended106 + hxtra::kWrittenPrefix;    // 594
inline constexpr std::uint32_t kControlStart110 = kChannelTable110 + kSlots110 * hchanfmt::kSize;
static_assert(kExtended106 == 570 && kControlStart106 == 594);
static_assert(kChannelTable110 == 334 && kControlStart110 == 654);

inline constexpr std::array<std::uint16_t, 4> VALIDFORMATS{104, 106, 108, 110};
inline constexpr bool IsValidFormat(std::uint16_t version) {
  for (std::uint16_t v : VALIDFORMATS)
    if (v == version) return true;
  return false;
}

inline constexpr double DUMMYSCALEFACTOR = 0.06904;
inline constexpr std::string_view kFileTypeRawd = "RAWD";

// Decoded records. Text fields hold their raw bytes, exactly the field's width.
struct MainHeader {
  std::string filetype;
  std::uint16_t version = 0;
  std::uint32_t datecode = 0;
  std::uint32_t timecode = 0;
  std::string clientcode;
  std::string clientname;
  std::uint32_t machineid = 0;
  std::uint16_t clockrate = 0;
  std::uint16_t numberchannels = 0;
  std::string formatstring;
  std::array<std::uint32_t, 32> reserved{};
  std::uint32_t control_start = 0;
  std::uint32_t data_block_size = 0;
};

struct ExtendedBlock {
  std::uint8_t lcode = 0;
  std::uint8_t subset = 0;
  std::uint8_t bsex = 0;
  std::string filler;  // 17 bytes
  std::uint32_t jdob = 0;
  std::string xguid;  // 32 bytes
  std::uint32_t channel_table = 0;
  std::uint32_t word60 = 0;
};

struct ChannelHeader {
  std::uint8_t device_type = 0;
  std::uint8_t unused1 = 0;
  std::uint8_t rate_divisor = 0;
  std::uint8_t length_exclusion = 0;
  std::uint32_t unused4 = 0;
  double scale = 0;
  std::uint32_t first_block = 0;
};

struct DataBlockHeader {
  std::uint32_t size = 0;
  std::uint8_t unused4 = 0;
  std::uint8_t unused5 = 0;
  std::uint32_t unused6 = 0;
  std::uint32_t next = 0;
};

struct ControlBlockHeader {
  std::uint32_t length = 0;
  std::uint32_t next = 0;
};

struct ControlEntryHead {
  std::uint16_t length = 0;
  std::uint16_t action = 0;
  std::uint32_t time = 0;
  std::string text;  // the 8 head bytes
};

// Decode* read exactly the record's size from the front of `in` and return false when `in`
// is shorter. Encode* append exactly the record's size.
bool DecodeMainHeader(ByteSpan in, MainHeader* out);
void EncodeMainHeader(const MainHeader& h, Bytes* out);
// `size` is hxtra::kSize, hxtra110::kSize or hxtra::kWrittenPrefix; fields past it stay 0.
bool DecodeExtendedBlock(ByteSpan in, std::uint32_t size, ExtendedBlock* out);
void EncodeExtendedBlock(const ExtendedBlock& x, std::uint32_t size, Bytes* out);
bool DecodeChannelHeader(ByteSpan in, ChannelHeader* out);
void EncodeChannelHeader(const ChannelHeader& c, Bytes* out);
bool DecodeDataBlockHeader(ByteSpan in, DataBlockHeader* out);
void EncodeDataBlockHeader(const DataBlockHeader& d, Bytes* out);
bool DecodeControlBlockHeader(ByteSpan in, ControlBlockHeader* out);
void EncodeControlBlockHeader(const ControlBlockHeader& c, Bytes* out);
bool DecodeControlEntryHead(ByteSpan in, ControlEntryHead* out);
void EncodeControlEntryHead(const ControlEntryHead& e, Bytes* out);

// ReadRecord reads one record of its fixed size at `offset` of `file` and decodes it. False
// when the file ends before the record does or the read fails. Nothing is allocated, whatever
// the file holds.
bool ReadRecord(const RandomAccessFile& file, std::uint64_t offset, MainHeader* out);
// `size` as for DecodeExtendedBlock.
bool ReadRecord(const RandomAccessFile& file, std::uint64_t offset, std::uint32_t size,
                ExtendedBlock* out);
bool ReadRecord(const RandomAccessFile& file, std::uint64_t offset, ChannelHeader* out);
bool ReadRecord(const RandomAccessFile& file, std::uint64_t offset, DataBlockHeader* out);
bool ReadRecord(const RandomAccessFile& file, std::uint64_t offset, ControlBlockHeader* out);
bool ReadRecord(const RandomAccessFile& file, std::uint64_t offset, ControlEntryHead* out);

// Where the channel headers start for a version (334 for 110, else 270).
inline constexpr std::uint32_t ChannelTableOffset(std::uint16_t version) {
  return version == 110 ? kChannelTable110 : kChannelTable106;
}

}  // namespace corvane::raw
