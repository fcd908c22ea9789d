/*
 * Converts the records of the RAW layout between bytes and structs, and reads single records from
 * a file. The decoders check the length once and then take each field from the offset in its
 * FieldSpec. The encoders use no offsets: the order of their calls and the width of each field
 * alone put the bytes in place, so that order must match the declared layout. Each ReadRecord
 * overload fills a stack buffer and hands it to the matching decoder; the type of the output
 * struct selects the record.
 */
#include "raw/layout.h"

namespace corvane::raw {

namespace {

// Field accessors over a record whose size the caller has checked.
std::string Text(ByteSpan rec, const FieldSpec& f) {
  return std::string(AsText(rec.subspan(f.offset, f.size)));
}
std::uint8_t U8(ByteSpan rec, const FieldSpec& f) {
  return rec[f.offset];
}
std::uint16_t U16(ByteSpan rec, const FieldSpec& f) {
  return DecodeFixed16(rec.data() + f.offset);
}
// Decodes from a byte pointer, since packed fields can be unaligned: DATECODE is 4 bytes at offset
// 6.
std::uint32_t U32(ByteSpan rec, const FieldSpec& f) {
  return DecodeFixed32(rec.data() + f.offset);
}
double F64(ByteSpan rec, const FieldSpec& f) {
  return DecodeDouble(rec.data() + f.offset);
}

// Appends a field; records are written in field order, so the buffer grows field by field.
void PutText(Bytes* out, const FieldSpec& f, std::string_view v) {
  PutFixedText(out, v, f.size);
}

// Reads `kSize` bytes at `offset` into a buffer on the stack and decodes them.
template <std::uint32_t kSize, typename Record, typename Decode>
bool ReadAndDecode(const RandomAccessFile& file, std::uint64_t offset, Decode decode, Record* out) {
  std::uint8_t buf[kSize];
  // The decoder runs only after a complete read, so a failed read leaves `*out` untouched.
  return file.ReadAt(offset, buf) && decode(ByteSpan(buf), out);
}

}  // namespace

bool DecodeMainHeader(ByteSpan in, MainHeader* h) {
  using namespace hgfmt;
  // Tested before any field is assigned, so a short input leaves `*h` as it was. `kSize` is the
  // one of the namespace named above, here and in the other decoders.
  if (in.size() < kSize) return false;
  h->filetype = Text(in, kFileType);
  h->version = U16(in, kVersion);
  h->datecode = U32(in, kDateCode);
  h->timecode = U32(in, kTimeCode);
  h->clientcode = Text(in, kClientCode);
  h->clientname = Text(in, kClientName);
  h->machineid = U32(in, kMachineId);
  h->clockrate = U16(in, kClockRate);
  h->numberchannels = U16(in, kNumberChannels);
  h->formatstring = Text(in, kFormatString);
  // Word i lies 4 * i bytes into the field: word 3 is at 134 + 12 = 146.
  for (std::size_t i = 0; i < h->reserved.size(); ++i)
    h->reserved[i] = DecodeFixed32(in.data() + kReserved.offset + 4 * i);
  h->control_start = U32(in, kControlStart);
  h->data_block_size = U32(in, kDataBlockSize);
  return true;
}

void EncodeMainHeader(const MainHeader& h, Bytes* out) {
  using namespace hgfmt;
  // Ties the 32 words written below to the field's 128 bytes; a mismatch would shift
  // `control_start` and `data_block_size`.
  static_assert(sizeof(MainHeader::reserved) == kReserved.size);
  PutText(out, kFileType, h.filetype);
  PutFixed16(out, h.version);
  PutFixed32(out, h.datecode);
  PutFixed32(out, h.timecode);
  PutText(out, kClientCode, h.clientcode);
  PutText(out, kClientName, h.clientname);
  PutFixed32(out, h.machineid);
  PutFixed16(out, h.clockrate);
  PutFixed16(out, h.numberchannels);
  PutText(out, kFormatString, h.formatstring);
  for (std::uint32_t w : h.reserved) PutFixed32(out, w);
  PutFixed32(out, h.control_start);
  PutFixed32(out, h.data_block_size);
}

bool DecodeExtendedBlock(ByteSpan in, std::uint32_t size, ExtendedBlock* x) {
  using namespace hxtra;
  if (in.size() < size) return false;
  *x = ExtendedBlock{};
  in = in.first(size);
  // With size 24, XGUID would end at 56 and is skipped. With size 60, the channel table ends at
  // exactly 60 and is read, while word 60 would end at 64 and is not.
  const auto has = [&](const FieldSpec& f) { return f.offset + f.size <= size; };
  // The five fields up to `jdob` end at byte 24, the smallest size allowed, so they need no `has`
  // test.
  x->lcode = U8(in, kLCode);
  x->subset = U8(in, kSubset);
  x->bsex = U8(in, kBSex);
  x->filler = Text(in, kFiller);
  x->jdob = U32(in, kJdob);
  // When skipped, `xguid` is an empty string, not 32 NULs.
  if (has(kXGuid)) x->xguid = Text(in, kXGuid);
  if (has(kChannelTable)) x->channel_table = U32(in, kChannelTable);
  if (has(kWord60)) x->word60 = U32(in, kWord60);
  return true;
}

void EncodeExtendedBlock(const ExtendedBlock& x, std::uint32_t size, Bytes* out) {
  using namespace hxtra;
  // `out` may already hold earlier records, so the final cut is measured from here.
  const std::size_t start = out->size();
  PutU8(out, x.lcode);
  PutU8(out, x.subset);
  PutU8(out, x.bsex);
  PutText(out, kFiller, x.filler);
  PutFixed32(out, x.jdob);
  PutText(out, kXGuid, x.xguid);
  PutFixed32(out, x.channel_table);
  PutFixed32(out, x.word60);
  // All 64 bytes were appended above; this cuts them to `size`. With 24, everything after `jdob`
  // is dropped again.
  out->resize(start + size);
}

bool DecodeChannelHeader(ByteSpan in, ChannelHeader* c) {
  using namespace hchanfmt;
  if (in.size() < kSize) return false;
  c->device_type = U8(in, kDeviceType);
  c->unused1 = U8(in, kUnused1);
  c->rate_divisor = U8(in, kRateDivisor);
  c->length_exclusion = U8(in, kLengthExclusion);
  c->unused4 = U32(in, kUnused4);
  c->scale = F64(in, kScale);
  c->first_block = U32(in, kFirstBlock);
  return true;
}

// Four single bytes, then 4 + 8 + 4, make the 20 bytes of one slot, so successive calls fill
// successive slots of a channel table.
void EncodeChannelHeader(const ChannelHeader& c, Bytes* out) {
  PutU8(out, c.device_type);
  PutU8(out, c.unused1);
  PutU8(out, c.rate_divisor);
  PutU8(out, c.length_exclusion);
  PutFixed32(out, c.unused4);
  PutDouble(out, c.scale);
  PutFixed32(out, c.first_block);
}

bool DecodeDataBlockHeader(ByteSpan in, DataBlockHeader* d) {
  using namespace hdbfmt;
  if (in.size() < kSize) return false;
  d->size = U32(in, kBlockSize);
  d->unused4 = U8(in, kUnused4);
  d->unused5 = U8(in, kUnused5);
  d->unused6 = U32(in, kUnused6);
  d->next = U32(in, kNext);
  return true;
}

// `next` lands at byte 4 + 1 + 1 + 4 = 10. Writing field by field leaves out the alignment padding
// that the struct has in memory.
void EncodeDataBlockHeader(const DataBlockHeader& d, Bytes* out) {
  PutFixed32(out, d.size);
  PutU8(out, d.unused4);
  PutU8(out, d.unused5);
  PutFixed32(out, d.unused6);
  PutFixed32(out, d.next);
}

bool DecodeControlBlockHeader(ByteSpan in, ControlBlockHeader* c) {
  using namespace hctl;
  if (in.size() < kSize) return false;
  c->length = U32(in, kLength);
  c->next = U32(in, kNext);
  return true;
}

void EncodeControlBlockHeader(const ControlBlockHeader& c, Bytes* out) {
  PutFixed32(out, c.length);
  PutFixed32(out, c.next);
}

bool DecodeControlEntryHead(ByteSpan in, ControlEntryHead* e) {
  using namespace hcb;
  if (in.size() < kSize) return false;
  e->length = U16(in, kLength);
  e->action = U16(in, kAction);
  e->time = U32(in, kTime);
  // Takes only the 8 bytes inside the head. For a length above 16 the caller reads the rest, and
  // it must also handle lengths of 0 or below 16, which are not checked here.
  e->text = Text(in, kText);
  return true;
}

// `length` is written as given, not derived from the text. For a longer text the caller sets the
// length and appends the further bytes itself.
void EncodeControlEntryHead(const ControlEntryHead& e, Bytes* out) {
  PutFixed16(out, e.length);
  PutFixed16(out, e.action);
  PutFixed32(out, e.time);
  PutFixedText(out, e.text, hcb::kText.size);
}

bool ReadRecord(const RandomAccessFile& file, std::uint64_t offset, MainHeader* out) {
  return ReadAndDecode<hgfmt::kSize>(file, offset, DecodeMainHeader, out);
}

bool ReadRecord(const RandomAccessFile& file, std::uint64_t offset, std::uint32_t size,
                ExtendedBlock* out) {
  std::uint8_t buf[hxtra110::kSize];
  // The buffer fits the larger, 64-byte block; a greater size is refused before the span below
  // could reach past it.
  if (size > sizeof buf) return false;
  // Requests `size` bytes rather than the whole buffer, so a 60-byte block at the very end of a
  // file can still be read.
  return file.ReadAt(offset, std::span<std::uint8_t>(buf, size)) &&
         DecodeExtendedBlock(ByteSpan(buf, size), size, out);
}

bool ReadRecord(const RandomAccessFile& file, std::uint64_t offset, ChannelHeader* out) {
  return ReadAndDecode<hchanfmt::kSize>(file, offset, DecodeChannelHeader, out);
}

bool ReadRecord(const RandomAccessFile& file, std::uint64_t offset, DataBlockHeader* out) {
  return ReadAndDecode<hdbfmt::kSize>(file, offset, DecodeDataBlockHeader, out);
}

bool ReadRecord(const RandomAccessFile& file, std::uint64_t offset, ControlBlockHeader* out) {
  return ReadAndDecode<hctl::kSize>(file, offset, DecodeControlBlockHeader, out);
}

// Needs 16 bytes at `offset` whatever length the entry states, so a shorter entry at the very end
// of a file gives false.
bool ReadRecord(const RandomAccessFile& file, std::uint64_t offset, ControlEntryHead* out) {
  return ReadAndDecode<hcb::kSize>(file, offset, DecodeControlEntryHead, out);
}

}  // namespace corvane::raw
