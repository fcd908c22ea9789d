/*
 * Condenses an open recording into one record, reading front to back: main header, extended block,
 * control chain, then the channel table. The version picks where the later parts lie, so it is
 * checked before anything else is located. A part that cannot be read ends the summary with an
 * error naming the file, whereas channel data running past the end of the file is noted in
 * `cut_short` and the summary goes on.
 */
#include "raw/summary.h"

#include <algorithm>

#include "raw/events.h"
#include "raw/layout.h"
#include "raw/length.h"
#include "util/path_text.h"

namespace corvane::raw {

Result<RecordingSummary> SummarizeRecording(const RandomAccessFile& file) {
  const auto failed = [&file](const std::string& what) {
    return Fail(PathToUtf8(file.path()) + ": " + what +
                "; check that the file is a complete Corvane recording");
  };
  MainHeader h;
  if (!ReadRecord(file, 0, &h)) return failed("the main header (270 bytes) cannot be read");
  if (!IsValidFormat(h.version)) {
    return failed("the version " + std::to_string(h.version) +
                  " is not one of 104, 106, 108, 110, so it is not a RAW recording");
  }
  RecordingSummary s;
  s.version = h.version;
  s.format_string = cstring(h.formatstring, hgfmt::kFormatString.size);
  s.client_code = cstring(h.clientcode, hgfmt::kClientCode.size);
  s.client_name = cstring(h.clientname, hgfmt::kClientName.size);
  s.start_day = h.datecode;
  s.start_seconds = h.timecode;
  s.clock_rate = h.clockrate;
  s.file_size = file.size();

  if (h.version >= 106) {
    const bool f110 = h.version == 110;
    const std::uint64_t at = f110 ? hgfmt::kSize : kExtended106;
    // The size is capped by what is left after `at`, and the comparison before the subtraction
    // keeps a file shorter than `at` from wrapping to a huge size. Anything below the written
    // prefix is refused.
    ExtendedBlock x;
    // The format-106 writer stores only the block's first bytes: read what the file holds.
    const std::uint32_t size = f110 ? hxtra110::kSize
                                    : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                          hxtra::kSize, file.size() > at ? file.size() - at : 0));
    if (size < hxtra::kWrittenPrefix || !ReadRecord(file, at, size, &x))
      return failed("the extended block at byte " + std::to_string(at) + " cannot be read");
    if (x.bsex != 0) s.sex = static_cast<char>(x.bsex);
    s.birth_day = x.jdob;
  }

  const std::optional<EventList> events = _raw_events(file, h.control_start, 0);
  if (!events) {
    return failed("the control chain at byte " + std::to_string(h.control_start) +
                  " cannot be read");
  }
  // The first event of kind 0 with a text becomes the comment and is left out of the count; later
  // ones of that kind count as ordinary events.
  bool comment_taken = false;
  for (const Event& e : events->events) {
    if (!comment_taken && e.kind == 0 && e.text) {
      s.comment = *e.text;
      comment_taken = true;
      continue;
    }
    ++s.events;
  }

  const std::uint64_t table = ChannelTableOffset(h.version);
  std::uint64_t longest = 0;
  for (std::uint32_t c = 0; c < h.numberchannels; ++c) {
    const std::uint64_t at = table + std::uint64_t{hchanfmt::kSize} * c;
    ChannelHeader ch;
    if (!ReadRecord(file, at, &ch))
      return failed("the header of channel " + std::to_string(c) + " at byte " +
                    std::to_string(at) + " cannot be read");
    ChannelSummary cs;
    if (c < events->sites.labels.size()) cs.site = events->sites.labels[c];
    cs.scale = ch.scale;
    // A first block of 0 means the channel has no data chain, so its counts stay 0.
    if (ch.first_block != 0) {
      const ChainCount count = CountDataChain(file, ch.first_block);
      cs.samples = count.held;
      cs.stated_samples = count.stated;
      if (count.past_end) s.cut_short.push_back({c, count});
    }
    cs.counted = ch.length_exclusion == 0;
    if (cs.counted) longest = std::max(longest, cs.samples);
    s.channels.push_back(std::move(cs));
  }
  // Rounds up: 1001 samples at rate 100 give (1001 + 99) / 100 = 11 seconds. A clock rate of 0
  // leaves the length at 0 instead of dividing by it.
  if (h.clockrate != 0) s.length_seconds = (longest + h.clockrate - 1) / h.clockrate;
  return s;
}

}  // namespace corvane::raw
