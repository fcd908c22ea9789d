/*
 * Works out a recording's length, start date text and a short summary from its headers; sample
 * counts come from the sizes that blocks state, not from sample data. WalkDataChain follows one
 * channel's linked block headers and serves both public counters. _rawlength runs it over the
 * channel table and formats the longest result, which rawdate puts after the date. rawinfofd walks
 * the first channel itself and treats an unreadable block header as a failure, where WalkDataChain
 * just stops and keeps its count.
 */
#include "raw/length.h"

#include <algorithm>
#include <cstdio>

#include "raw/dates.h"
#include "raw/debugprint.h"
#include "raw/walk.h"
#include "util/calendar.h"
#include "util/path_text.h"

namespace corvane::raw {

namespace {

// The upper bound in DateTimeText, with 1 January of year 1 as day 1.
constexpr std::int64_t kLastDayNumber = 3652059;  // 31 December 9999

ChainCount WalkDataChain(const RandomAccessFile& f, std::uint64_t first, int why) {
  ChainWalk walk(f.size(), hdbfmt::kSize);
  ChainCount count;
  // A start that the walk refuses gives zero samples and leaves past_end false.
  if (!walk.Enter(first)) return count;
  for (std::uint64_t at = first;;) {
    DataBlockHeader d;
    if (!ReadRecord(f, at, &d)) {
      // Only a header that does not fit before the end of the file sets the mark; a read that
      // fails inside the file ends the walk without it.
      count.past_end = at > f.size() || f.size() - at < hdbfmt::kSize;
      break;
    }
    if (d.size < hdbfmt::kSize) break;
    const std::uint64_t payload = d.size - hdbfmt::kSize;
    // The whole header was just read, so this subtraction cannot wrap.
    const std::uint64_t in_file = f.size() - at - hdbfmt::kSize;
    count.stated += payload / 2;
    // A block of size 114 states 50 samples; if only 60 of its 100 payload bytes are in the file,
    // 30 are held.
    count.held += std::min(payload, in_file) / 2;
    if (payload > in_file) count.past_end = true;
    if (why >= 1) DebugLine("block at", at, "size", d.size, "next", d.next);
    if (d.next == 0) break;
    // Noted before Follow, whose refusal does not tell a link outside the file from one back into
    // the chain.
    if (d.next >= f.size()) count.past_end = true;
    if (!walk.Follow(d.next)) break;
    at = d.next;
  }
  return count;
}

}  // namespace

std::uint64_t DataChainSamples(const RandomAccessFile& f, std::uint64_t first, int why) {
  return WalkDataChain(f, first, why).stated;
}

ChainCount CountDataChain(const RandomAccessFile& f, std::uint64_t first) {
  return WalkDataChain(f, first, 0);
}

std::string LengthText(std::uint64_t seconds) {
  char buf[48];
  // The width of two is a minimum: 307 seconds give 5:07 after a padding space, and 6000 give
  // 100:00.
  std::snprintf(buf, sizeof buf, " {%2llu:%02llu}", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return buf;
}

std::optional<std::string> DateTimeText(const MainHeader& header) {
  // Whole days in TIMECODE are carried before the range check: day 3652059 with 86400 seconds
  // becomes day 3652060 and is refused.
  const std::int64_t day = header.datecode + header.timecode / 86400;
  if (header.datecode < 1 || day > kLastDayNumber) return std::nullopt;
  return IsoDateTime(header.datecode, header.timecode).substr(0, 16);
}

std::string _rawlength(const RandomAccessFile& file, const MainHeader& header,
                       std::uint64_t position, bool adjust, int why) {
  if (adjust && header.version == 110) {
    // Comparing the position first keeps the subtraction from wrapping when it lies beyond the
    // file.
    if (position > file.size() || file.size() - position < hxtra110::kSize)
      return std::string(kLengthError);
    position += hxtra110::kSize;
  }
  if (header.clockrate == 0) return std::string(kLengthError);
  if (why >= 1) DebugLine("channel headers at", position, "channels", header.numberchannels);
  std::uint64_t longest = 0;
  for (std::uint32_t c = 0; c < header.numberchannels; ++c) {
    ChannelHeader ch;
    // The product is taken in 64 bits, so a high channel number cannot wrap the offset. One
    // unreadable header fails the whole length, even after other channels were counted.
    if (!ReadRecord(file, position + std::uint64_t{hchanfmt::kSize} * c, &ch))
      return std::string(kLengthError);
    if (ch.first_block == 0 || ch.length_exclusion != 0) {
      if (why >= 1) DebugLine("channel", c, "left out");
      continue;
    }
    // This is the stated count, so a last block that the file cuts short still counts in full.
    const std::uint64_t n = DataChainSamples(file, ch.first_block, why);
    if (why >= 1) DebugLine("channel", c, "samples", n);
    longest = std::max(longest, n);
  }
  // Adding one less than the rate rounds up: at 200 samples per second, 1001 samples give 1200 /
  // 200 = 6 seconds, 1000 give 5 and 0 give 0.
  const std::uint64_t seconds = (longest + header.clockrate - 1) / header.clockrate;
  return LengthText(seconds);
}

Result<RawInfo> rawinfofd(const RandomAccessFile& file, int why, std::string_view pathname) {
  const auto failed = [&file](const std::string& what) {
    return Fail(kStatusFailed, PathToUtf8(file.path()) + ": " + what);
  };
  MainHeader h;
  if (!ReadRecord(file, 0, &h)) return failed("the main header cannot be read");
  if (why >= 2) DebugLine("raw header found for ", pathname);
  if (!IsValidFormat(h.version)) {
    if (debugprint) DebugLine("not 104 or 106 or 108", h.version);
    return failed("the version " + std::to_string(h.version) + " is not one of 104, 106, 108, 110");
  }
  std::uint64_t pos = hgfmt::kSize;
  if (why >= 2) DebugLine("now at ", pos);
  if (h.version == 110) {
    ExtendedBlock x;
    if (!ReadRecord(file, pos, hxtra110::kSize, &x))
      return failed("the extended block at byte " + std::to_string(pos) + " cannot be read");
    pos += hxtra110::kSize;
    if (why >= 2) {
      DebugLine(int{x.lcode}, int{x.subset}, int{x.bsex}, Printable(cstring(x.filler, 17)), x.jdob,
                Printable(cstring(x.xguid, 32)), x.channel_table, x.word60);
      DebugLine("@110, now at ", pos);
    }
  }
  ChannelHeader ch;
  if (!ReadRecord(file, pos, &ch))
    return failed("the first channel header at byte " + std::to_string(pos) + " cannot be read");
  // Sum of the first channel's block payloads; a block smaller than its header adds nothing
  // and ends the walk, as does a link back into the chain or outside the file.
  std::uint64_t bytes = 0;
  if (ch.first_block != 0) {
    ChainWalk walk(file.size(), hdbfmt::kSize);
    walk.Enter(ch.first_block);
    for (std::uint64_t at = ch.first_block;;) {
      DataBlockHeader d;
      if (!ReadRecord(file, at, &d))
        return failed("the data block header at byte " + std::to_string(at) + " cannot be read");
      if (d.size < hdbfmt::kSize) break;
      bytes += d.size - hdbfmt::kSize;
      if (d.next == 0 || !walk.Follow(d.next)) break;
      at = d.next;
    }
  }
  // Read even when the first channel has no data; that case reports 0 samples with its events.
  std::optional<EventList> events = _raw_events(file, h.control_start, why);
  if (!events) return failed("the control chain cannot be read");
  return RawInfo{bytes / 2, h.clockrate, std::move(*events)};
}

Result<RawInfo> rawinfo(const std::filesystem::path& path, int why) {
  auto file = RandomAccessFile::Open(path);
  if (!file) return Fail(kStatusFailed, file.error().message);
  return rawinfofd(*file, why, PathToUtf8(path));
}

std::optional<std::string> rawdate(const std::filesystem::path& path, int why) {
  auto file = RandomAccessFile::Open(path);
  if (!file) return std::nullopt;
  MainHeader h;
  if (!ReadRecord(*file, 0, &h)) return std::nullopt;
  if (!IsValidFormat(h.version)) {
    if (why >= 2) DebugLine("not valid format", h.version);
    return std::nullopt;
  }
  std::optional<std::string> text = DateTimeText(h);
  if (!text) return std::nullopt;
  // A failed length does not fail the date: the text then ends in kLengthError, joined directly to
  // the minutes.
  return *text + _rawlength(*file, h, hgfmt::kSize, /*adjust=*/true, why);
}

// Works on the header bytes alone, so the result carries no length text.
std::optional<std::string> rawdatefromstring(ByteSpan bytes, int why) {
  if (why >= 2) DebugLine("now in rawdatefromstring");
  MainHeader h;
  if (!DecodeMainHeader(bytes, &h)) {
    if (why >= 2) DebugLine("try error");
    return std::nullopt;
  }
  if (why >= 2)
    DebugLine(Printable(h.filetype), h.version, h.datecode, h.timecode,
              Printable(cstring(h.clientcode, hgfmt::kClientCode.size)));
  if (!IsValidFormat(h.version)) {
    if (why >= 2) DebugLine("not 104 or 106 or 108", h.version);
    return std::nullopt;
  }
  return DateTimeText(h);
}

double rawageofclient(std::string_view birthdate) {
  const auto date = _rawdb(birthdate);
  if (!date) return 0.0;
  const auto day = DayNumber(static_cast<int>(date->year()), static_cast<unsigned>(date->month()),
                             static_cast<unsigned>(date->day()));
  if (!day) return 0.0;
  // Shifts the birth day to the Modified Julian count that LocalNowMjd uses. A birth 3652.4 days
  // back gives 10.0, and a future date gives a negative age.
  const double birth_mjd = static_cast<double>(*day - kMjdEpochDayNumber);
  return (LocalNowMjd() - birth_mjd) / 365.24;
}

}  // namespace corvane::raw
