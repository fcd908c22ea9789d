/*
 * Builds a recording as one header, one control block and then one equally sized data block per
 * channel, so that each block's offset is known before any sample arrives. Values in physical
 * units are first turned into counts and passed to WriteRecording, which drives a RecordingWriter:
 * Create lays out and writes the headers, Append or AppendSilence fills the channels, Commit puts
 * the file in place. Between those calls `next_` and `end_` hold each channel's write position and
 * limit in bytes.
 */
#include "raw/writer.h"

#include <algorithm>
#include <cmath>

#include "util/error.h"
#include "util/file.h"
#include "util/path_text.h"
#include "util/text.h"

namespace corvane::raw {

namespace {

// Machine number of converted recordings: readers only show it, and one fixed value marks every
// file this writer made.
constexpr std::uint32_t kMachineId = 59999;
// Origin code of converted recordings; anything but 2 (remote), so listings show no remote mark.
constexpr std::uint8_t kLCodeWritten = 5;
// A channel-header word no reader interprets; a fixed value keeps written files reproducible.
constexpr std::uint32_t kChannelUnused4 = 9999;
// Create relies on this limit: with more channels than table slots, its padding of `slots - nch`
// entries would wrap around.
constexpr std::size_t kMaxChannels = kSlots110;

// Stored length of a text: even, at least 8.
std::size_t StoredLength(std::size_t n) {
  // 5 gives 6 and is raised to 8; 9 gives 10; an empty text still takes 8.
  return std::max<std::size_t>(n + (n & 1), 8);
}

// An entry is 8 bytes of length, action and time, then the padded text; the length covers both.
// "C3-A1" is stored in 8 bytes, so its entry states 16. The text is cut first, because the length
// field has only 16 bits: the longest gives 8 + 32758 = 32766.
void PutEntry(Bytes* out, std::uint16_t action, std::string_view latin1) {
  latin1 = latin1.substr(0, kMaxEntryText);
  const std::size_t stored = StoredLength(latin1.size());
  PutFixed16(out, static_cast<std::uint16_t>(8 + stored));
  PutFixed16(out, action);
  PutFixed32(out, 0);  // time
  PutFixedText(out, latin1, stored);
}

// The one data-block encoder. Hands `sink` the block header for `count` samples, then the
// samples `sample_at(0 .. count-1)` in pieces of at most kChunk samples, so a long channel is
// never held twice in memory. False as soon as `sink` returns false.
template <typename SampleAt, typename Sink>
bool EncodeDataBlock(std::size_t count, SampleAt sample_at, Sink sink) {
  constexpr std::size_t kChunk = 32768;
  Bytes buf;
  // The stated size includes the block header itself. The same buffer is reused for the samples,
  // so `sink` must be done with the bytes it gets before it returns.
  EncodeDataBlockHeader({static_cast<std::uint32_t>(hdbfmt::kSize + 2 * count), 0, 0, 0, 0}, &buf);
  if (!sink(ByteSpan(buf))) return false;
  buf.resize(2 * std::min(kChunk, std::max<std::size_t>(count, 1)));
  // 40000 samples go out as pieces of 32768 and 7232; a count of 0 sends the header alone.
  for (std::size_t done = 0; done < count;) {
    const std::size_t m = std::min(kChunk, count - done);
    for (std::size_t i = 0; i < m; ++i)
      EncodeFixed16(buf.data() + 2 * i, static_cast<std::uint16_t>(sample_at(done + i)));
    if (!sink(ByteSpan(buf.data(), 2 * m))) return false;
    done += m;
  }
  return true;
}

Bytes EncodeDataBlockToBytes(std::size_t count, const auto& sample_at) {
  Bytes out;
  out.reserve(hdbfmt::kSize + 2 * count);
  EncodeDataBlock(count, sample_at, [&out](ByteSpan part) {
    out.insert(out.end(), part.begin(), part.end());
    return true;
  });
  return out;
}

// An odd channel count is padded here with a copy of the last channel: the writer's own rule
// for its direct callers, which must get a whole number of channel pairs. The conversion pass
// pads before it calls the writer (a silent channel with an empty label and the dummy scale),
// so for conversions this rule never applies.
template <typename Channel>
void PadToEvenCount(std::vector<Channel>& data) {
  // An empty list has an even size and stays empty, so `back()` is never called on it.
  if (data.size() % 2 == 1) data.push_back(data.back());
}

}  // namespace

// Truncation drops the fraction toward zero: -7.9 at scale 2 is -3.95 and becomes -3. The clamp
// has to come before the cast, since converting an out-of-range double to an integer is undefined;
// NaN passes through a clamp, so it is turned into 0 beforehand.
std::int16_t ScaleToCount(double value, double sf) {
  const double v = std::trunc(value / sf);
  if (std::isnan(v)) return 0;
  return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

Bytes _makecb(std::string_view comment, std::span<const std::string> sites) {
  Bytes out(hctl::kSize);  // the block header, filled in once the entries are known
  if (!comment.empty()) PutEntry(&out, hcb::kActionEvent, Utf8ToLatin1(comment));
  // The channel number is carried in the action code, so the position of a label in `sites`
  // decides which channel it names.
  for (std::size_t c = 0; c < sites.size(); ++c)
    PutEntry(&out, static_cast<std::uint16_t>(hcb::kActionSite + c), Utf8ToLatin1(sites[c]));
  // The length can be set only now that the entries are in; a next link of 0 ends the chain at
  // this block.
  EncodeFixed32(out.data() + hctl::kLength.offset, static_cast<std::uint32_t>(out.size()));
  EncodeFixed32(out.data() + hctl::kNext.offset, 0);
  return out;
}

Bytes _reformat(std::span<const std::int16_t> dta) {
  return EncodeDataBlockToBytes(dta.size(), [dta](std::size_t i) { return dta[i]; });
}

Bytes _reformat(double sf, std::span<const double> dta) {
  return EncodeDataBlockToBytes(dta.size(),
                                [sf, dta](std::size_t i) { return ScaleToCount(dta[i], sf); });
}

Result<RecordingWriter> RecordingWriter::Create(const WriteTarget& fname, std::uint16_t rate,
                                                std::span<const std::size_t> lengths,
                                                std::string_view comment,
                                                const std::vector<std::string>& sites,
                                                std::span<const double> sf,
                                                const ClientRecord& user) {
  if (lengths.empty())
    return Fail(kRecordingNotWritten, PathToUtf8(fname.path) + ": no channels to write");
  if (lengths.size() > kMaxChannels)
    return Fail(kRecordingNotWritten, PathToUtf8(fname.path) + ": more than 16 channels");
  if (sf.size() < lengths.size() && sf.size() != 0)
    return Fail(kRecordingNotWritten, PathToUtf8(fname.path) + ": fewer scales than channels");

  const std::size_t nch = lengths.size();
  const bool f110 = nch > 2;
  const std::uint32_t slots = f110 ? kSlots110 : kSlots106;
  const std::uint32_t control_start = f110 ? kControlStart110 : kControlStart106;
  // The first channel sets the block size for the whole file. With lengths 1000, 600 and 1500,
  // each block reserves room for 1000 samples, and the headers state 1000, 600 and 1000.
  const std::uint64_t n = lengths[0];
  const std::uint64_t block_size = hdbfmt::kSize + 2 * n;
  const std::vector<std::string> labels(sites.begin(), sites.begin() + std::min(sites.size(), nch));
  const Bytes cb = _makecb(comment, labels);
  const std::uint64_t first_block = control_start + cb.size();
  // Offsets and block sizes are stored in 32 bits. Checking the end of the last block here, in 64
  // bits, covers the narrowing casts below.
  if (first_block + nch * block_size > UINT32_MAX)
    return Fail(kRecordingNotWritten,
                PathToUtf8(fname.path) + ": recording too long for the format");

  Bytes head;
  MainHeader h;
  h.filetype = std::string(kFileTypeRawd);
  h.version = f110 ? 110 : 106;
  h.datecode = static_cast<std::uint32_t>(user.day);
  // Negative, infinite or NaN seconds become 0, as converting them to an unsigned integer would be
  // undefined.
  h.timecode = static_cast<std::uint32_t>(
      std::isfinite(user.seconds) && user.seconds > 0 ? user.seconds : 0);
  h.clientcode = Utf8ToLatin1(user.code);
  h.clientname = Utf8ToLatin1(user.name);
  h.machineid = kMachineId;
  h.clockrate = rate;
  h.numberchannels = static_cast<std::uint16_t>(nch);
  h.formatstring = f110 ? "CCCCIRI" : "CCIRI";
  h.control_start = control_start;
  h.data_block_size = static_cast<std::uint32_t>(block_size);
  EncodeMainHeader(h, &head);

  ExtendedBlock x;
  x.lcode = kLCodeWritten;
  x.subset = 0;
  const std::string sex = Utf8ToLatin1(user.sex);
  x.bsex = sex.empty() ? 0 : static_cast<std::uint8_t>(sex[0]);
  x.jdob = static_cast<std::uint32_t>(user.birth_day);
  x.channel_table = kChannelTable110;
  x.word60 = 0;
  // `head` is built by appending, so the order of these calls is the layout: format 110 has the
  // extended block before the channel table, format 106 after it. The unused slots are zeroed so
  // that what follows keeps its fixed offset and the control block lands at `control_start`.
  if (f110) EncodeExtendedBlock(x, hxtra110::kSize, &head);

  for (std::size_t i = 0; i < nch; ++i) {
    ChannelHeader c;
    c.device_type = 0;
    c.rate_divisor = 1;
    c.length_exclusion = 0;
    c.unused4 = kChannelUnused4;
    c.scale = sf.empty() ? DUMMYSCALEFACTOR : sf[i];
    c.first_block = static_cast<std::uint32_t>(first_block + i * block_size);
    EncodeChannelHeader(c, &head);
  }
  PutZeros(&head, (slots - nch) * hchanfmt::kSize);
  if (!f110) EncodeExtendedBlock(x, hxtra::kWrittenPrefix, &head);
  head.insert(head.end(), cb.begin(), cb.end());

  // The file is created only after the arguments have passed the checks and the header is
  // complete, so a refused recording never touches the disk.
  auto file = AtomicFileWriter::Create(fname.path, fname.existing);
  if (!file) return Fail(kRecordingNotWritten, file.error().message);
  file->set_next_name(fname.next_name);
  RecordingWriter w(*std::move(file), fname);
  if (!w.file_.Append(head)) return Fail(kRecordingNotWritten, w.file_.failure().message);
  for (std::size_t i = 0; i < nch; ++i) {
    const std::uint64_t at = first_block + i * block_size;
    const std::uint64_t count = std::min<std::uint64_t>(n, lengths[i]);
    Bytes block_head;
    EncodeDataBlockHeader({static_cast<std::uint32_t>(hdbfmt::kSize + 2 * count), 0, 0, 0, 0},
                          &block_head);
    if (!w.file_.WriteAt(at, block_head))
      return Fail(kRecordingNotWritten, w.file_.failure().message);
    w.next_.push_back(at + hdbfmt::kSize);
    w.end_.push_back(at + hdbfmt::kSize + 2 * count);
  }
  return w;
}

// `channel` must be below the number of lengths given to Create; it is not checked. Writes go to
// the channel's own position, so calls for different channels may be interleaved. The position
// moves on after each piece that was written, and a failed piece leaves it where it was.
Result<void> RecordingWriter::Append(std::size_t channel, std::span<const std::int16_t> samples) {
  constexpr std::size_t kChunk = 32768;
  const auto room = static_cast<std::size_t>((end_[channel] - next_[channel]) / 2);
  samples = samples.first(std::min(samples.size(), room));
  Bytes buf(2 * std::min(kChunk, samples.size()));
  for (std::size_t done = 0; done < samples.size();) {
    const std::size_t m = std::min(kChunk, samples.size() - done);
    for (std::size_t i = 0; i < m; ++i)
      EncodeFixed16(buf.data() + 2 * i, static_cast<std::uint16_t>(samples[done + i]));
    if (!file_.WriteAt(next_[channel], ByteSpan(buf.data(), 2 * m)))
      return Fail(kRecordingNotWritten, file_.failure().message);
    next_[channel] += 2 * m;
    done += m;
  }
  return {};
}

Result<void> RecordingWriter::AppendSilence(std::size_t channel, std::size_t count) {
  // Nothing is written: the file is extended over the silence at Commit, and reads zeros there.
  const auto room = static_cast<std::size_t>((end_[channel] - next_[channel]) / 2);
  // With room for 600 samples, a count of 1000 moves the position by 1200 bytes, up to the
  // channel's end.
  next_[channel] += 2 * std::uint64_t{std::min(count, room)};
  return {};
}

Result<void> RecordingWriter::Commit() {
  // The end is the furthest position reached, which brings trailing silence into the file. The
  // block headers already state the lengths given to Create, so each channel must have been filled
  // to its length before this call.
  const std::uint64_t end = next_.empty() ? 0 : *std::max_element(next_.begin(), next_.end());
  if (!file_.ExtendTo(end)) return Fail(kRecordingNotWritten, file_.failure().message);
  // A clash gets its own code so that the caller can choose with `set_existing` and call Commit
  // again. `placed_` is set only after success.
  if (auto done = file_.Commit(); !done)
    return Fail(file_.clashed() ? kRecordingExists : kRecordingNotWritten, done.error().message);
  if (placed_ != nullptr) *placed_ = file_.dest();
  return {};
}

Result<void> WriteRecording(const WriteTarget& fname, std::uint16_t rate,
                            std::vector<ChannelSamples>& data, std::string_view comment,
                            const std::vector<std::string>& sites, std::span<const double> sf,
                            const ClientRecord& user) {
  if (data.empty())
    return Fail(kRecordingNotWritten, PathToUtf8(fname.path) + ": no channels to write");
  // The caller's vector itself grows here. A scale list that is not empty needs an entry for the
  // added channel too, or Create refuses it; the copied entry is only a view, so no samples are
  // duplicated.
  PadToEvenCount(data);
  std::vector<std::size_t> lengths;
  for (const ChannelSamples& ch : data) lengths.push_back(ch.size());
  auto w = RecordingWriter::Create(fname, rate, lengths, comment, sites, sf, user);
  if (!w) return std::unexpected(w.error());
  for (std::size_t i = 0; i < data.size(); ++i) {
    auto put =
        data[i].silent ? w->AppendSilence(i, data[i].silent_length) : w->Append(i, data[i].samples);
    if (!put) return put;
  }
  return w->Commit();
}

Result<void> WriteRecordingOfValues(const WriteTarget& fname, std::uint16_t rate,
                                    std::vector<std::vector<double>>& data,
                                    std::string_view comment, const std::vector<std::string>& sites,
                                    const ClientRecord& user) {
  // Padding here leaves an even count, so WriteRecording adds nothing further.
  PadToEvenCount(data);
  std::vector<std::vector<std::int16_t>> counts;
  counts.reserve(data.size());
  for (const auto& ch : data) {
    auto& out = counts.emplace_back(ch.size());
    std::transform(ch.begin(), ch.end(), out.begin(),
                   [](double v) { return ScaleToCount(v, DUMMYSCALEFACTOR); });
  }
  // The views point into `counts`, which must stay alive and unchanged until WriteRecording
  // returns. The empty scale list makes Create store DUMMYSCALEFACTOR, the same scale the values
  // were divided by.
  std::vector<ChannelSamples> views;
  for (const auto& c : counts) views.push_back({c, false, 0});
  return WriteRecording(fname, rate, views, comment, sites, {}, user);
}

}  // namespace corvane::raw
