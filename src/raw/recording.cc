/*
 * Gathers a recording into one Recording value. ReadRecordingHead checks the main header, then
 * adds the extended block, events, channel scales and site labels; ReadRecording calls it first
 * and appends the samples channel by channel. The first part that cannot be read ends the work
 * with an error, so a partly filled recording is not returned.
 */
#include "raw/recording.h"

#include <utility>

#include "raw/channels.h"
#include "raw/layout.h"
#include "util/path_text.h"

namespace corvane::raw {

namespace {

std::unexpected<Error> ReadFail(const RandomAccessFile& file, int code, const std::string& what) {
  return Fail(code, PathToUtf8(file.path()) + ": " + what +
                        "; check that the file is a complete Corvane recording");
}

}  // namespace

Result<Recording> ReadRecordingHead(const RandomAccessFile& file) {
  MainHeader h;
  if (!ReadRecord(file, 0, &h))
    return ReadFail(file, kReadFailed, "the 270-byte main header runs past the end of the file");
  if (!IsValidFormat(h.version))
    return ReadFail(file, kInvalidVersion,
                    "the version at byte " + std::to_string(hgfmt::kVersion.offset) + " is " +
                        std::to_string(h.version) + ", not one of 104, 106, 108, 110");
  Recording rec;
  rec.version = h.version;
  rec.clock_rate = h.clockrate;
  rec.client_code = cstring(h.clientcode, hgfmt::kClientCode.size);
  rec.client_name = cstring(h.clientname, hgfmt::kClientName.size);
  rec.start_day = h.datecode;
  rec.start_seconds = h.timecode;

  // Format 104 has no extended block; the others carry at least LCODE to JDOB.
  if (h.version != 104) {
    const std::uint64_t at = h.version == 110 ? hgfmt::kSize : kExtended106;
    ExtendedBlock x;
    // Only the prefix is asked for, so a block that ends before its later fields is still
    // accepted.
    if (!ReadRecord(file, at, hxtra::kWrittenPrefix, &x))
      return ReadFail(file, kReadFailed,
                      "the extended block at byte " + std::to_string(at) + " is cut short");
    // For format 104 these two fields keep their default 0, which stands for none.
    rec.sex = x.bsex;
    rec.birth_day = x.jdob;
  }

  const std::optional<EventList> list = _raw_events(file, h.control_start, 0);
  if (!list)
    return ReadFail(file, kReadFailed,
                    "the control chain from byte " + std::to_string(h.control_start) +
                        " (site labels and events) cannot be read");
  rec.events = list->events;

  const std::optional<ChannelParams> params = rawparams(file);
  if (!params)
    return ReadFail(file, kReadFailed,
                    "the channel headers from byte " +
                        std::to_string(ChannelTableOffset(h.version)) + " are cut short");
  rec.scales = params->scales;
  // Padding with empty text keeps sites as long as the channel count when the control chain gives
  // fewer labels.
  for (std::size_t c = 0; c < params->count; ++c)
    rec.sites.push_back(c < list->sites.labels.size() ? list->sites.labels[c] : std::string());
  return rec;
}

Result<Recording> ReadRecording(const RandomAccessFile& file) {
  auto rec = ReadRecordingHead(file);
  if (!rec) return rec;
  for (std::size_t c = 0; c < rec->scales.size(); ++c) {
    std::vector<std::int16_t> counts;
    auto segments = rawread(file, c);
    // A channel without data passes this test and still gets an empty entry below, which keeps
    // counts[c] matched to scales[c].
    if (!segments && segments.error().code != kNoData) return std::unexpected(segments.error());
    if (segments) {
      std::size_t total = 0;
      for (const Bytes& s : *segments) total += s.size() / 2;
      counts.reserve(total);
      // Pairs are taken within one segment and an odd last byte is skipped, in step with the total
      // above: 5 bytes give 2 counts.
      for (const Bytes& s : *segments)
        for (std::size_t i = 0; i + 1 < s.size(); i += 2) counts.push_back(DecodeInt16(&s[i]));
    }
    rec->counts.push_back(std::move(counts));
  }
  return rec;
}

}  // namespace corvane::raw
