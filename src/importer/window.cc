/*
 * Turns time texts into sample windows at a given rate, cuts those windows into pieces and works
 * out the clock time at which a later piece starts. A text goes through ParseWindowTime, which
 * words the refusals, and its seconds then feed WindowOf, whose span SplitSpan can divide.
 * ShiftStart works apart from the samples, on date and time texts and whole seconds. The functions
 * share no state, so they can be called in any order.
 */
#include "importer/window.h"

#include <cmath>
#include <cstdio>

#include "raw/dates.h"
#include "util/calendar.h"
#include "util/text.h"

namespace corvane::importer {

std::optional<std::int64_t> ParseTimeText(std::string_view text) {
  text = Strip(text);
  const std::vector<std::string_view> pieces = Split(text, ':');
  if (pieces.size() == 1) return ParseDigits(pieces[0], 12);
  if (pieces.size() == 2) {
    // m:ss, mm:ss, and the minutes of any size the tool prints recording lengths with.
    if (pieces[1].size() != 2) return std::nullopt;
    const auto m = ParseDigits(pieces[0], 10), s = ParseDigits(pieces[1], 2);
    if (!m || !s || *s >= 60) return std::nullopt;
    return *m * 60 + *s;
  }
  // Minutes and seconds need exactly two characters here, so "1:5:00" is refused; "1:30:00" gives
  // 3600 + 1800 + 0 = 5400.
  if (pieces.size() != 3 || pieces[1].size() != 2 || pieces[2].size() != 2) return std::nullopt;
  const auto h = ParseDigits(pieces[0], 8), m = ParseDigits(pieces[1], 2),
             s = ParseDigits(pieces[2], 2);
  if (!h || !m || !s || *m >= 60 || *s >= 60) return std::nullopt;
  return *h * 3600 + *m * 60 + *s;
}

Result<SampleSpan> WindowOf(std::size_t length, int rate, std::optional<std::int64_t> start_s,
                            std::optional<std::int64_t> duration_s, bool* cut) {
  if (cut) *cut = false;
  const auto r = static_cast<std::uint64_t>(rate);
  const std::uint64_t first = static_cast<std::uint64_t>(start_s.value_or(0)) * r;
  if (first >= length) {
    return Fail("the window starts at " + DurationText(start_s.value_or(0)) +
                ", at or past the end of the recording (" +
                DurationText(static_cast<std::int64_t>(length / r)) + " long)");
  }
  // At least 1, since `first` is below `length` here, so the subtraction cannot wrap. With 2560
  // samples at 256 per second, a start of 4 s leaves 2560 - 1024 = 1536; a duration of 10 s asks
  // for 2560, so the count stays 1536 and *cut is set. A window ending exactly at the end is not
  // cut.
  std::uint64_t count = length - first;
  if (duration_s) {
    const std::uint64_t asked = static_cast<std::uint64_t>(*duration_s) * r;
    if (asked <= count) {
      count = asked;
    } else if (cut) {
      *cut = true;
    }
  }
  return SampleSpan{static_cast<std::size_t>(first), static_cast<std::size_t>(count)};
}

std::expected<std::int64_t, TimeFault> ParseWindowTime(std::string_view name, std::string_view text,
                                                       bool duration) {
  const std::optional<std::int64_t> seconds = ParseTimeText(text);
  if (!seconds) {
    return std::unexpected(
        TimeFault{std::string(name) + " \"" + std::string(Strip(text)) + "\" is not a time.",
                  "Give whole seconds (600), m:ss (30:00) or h:mm:ss (1:30:00)."});
  }
  // A start of zero is valid, but a zero duration would give a span of no samples.
  if (duration && *seconds == 0) {
    return std::unexpected(TimeFault{
        std::string(name) + " " + std::string(Strip(text)) +
            ": a duration must be longer than zero.",
        "Give a duration of at least one second (1, 0:01), or none for the whole recording."});
  }
  return *seconds;
}

// `piece` must be above zero, as the loop advances by it. {100, 250} in pieces of 100 gives {100,
// 100}, {200, 100} and {300, 50}; an empty span gives none.
std::vector<SampleSpan> SplitSpan(SampleSpan span, std::size_t piece) {
  std::vector<SampleSpan> pieces;
  for (std::size_t done = 0; done < span.count; done += piece)
    pieces.push_back({span.first + done, std::min(piece, span.count - done)});
  return pieces;
}

std::optional<std::pair<std::string, std::string>> ShiftStart(std::string_view startdate,
                                                              std::string_view starttime,
                                                              std::int64_t seconds) {
  // Returns before any parsing, so a zero shift succeeds even for texts that cannot be read.
  if (seconds == 0) return std::pair{std::string(startdate), std::string(starttime)};
  const auto start = raw::rawdatetime(std::string(startdate) + " " + std::string(starttime));
  if (!start) return std::nullopt;
  // Rounded to a whole second before the split into day and time, so a carry past midnight reaches
  // the date: 23:30:00 plus 5400 s is 84600 + 5400 = 90000, one day and 3600 s, or 01:00:00 the
  // next day.
  const std::int64_t total = static_cast<std::int64_t>(std::llround(start->second)) + seconds;
  const std::int64_t day = start->first + total / 86400;
  const std::int64_t sec = total % 86400;
  const std::chrono::year_month_day ymd = DateOfDayNumber(day);
  char date[32], time[32];
  std::snprintf(date, sizeof date, "%02u/%02u/%04d", unsigned(ymd.month()), unsigned(ymd.day()),
                int(ymd.year()));
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", int(sec / 3600), int(sec / 60 % 60),
                int(sec % 60));
  return std::pair{std::string(date), std::string(time)};
}

// Hours are neither padded nor wrapped at 24: 90000 gives "25:00:00", a form ParseTimeText reads
// back.
std::string DurationText(std::int64_t seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                int(seconds / 60 % 60), int(seconds % 60));
  return text;
}

}  // namespace corvane::importer
