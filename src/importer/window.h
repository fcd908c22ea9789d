// Time windows of a recording: which samples of a channel at the clock rate a recording holds,
// how a long channel splits into recordings of at most 90 minutes, and where each starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace corvane::importer {

// A TIME text: whole seconds ("600"), m:ss or mm:ss ("30:00", the seconds below 60; the
// minutes of any size, as recording lengths are shown: "120:00"), or h:mm:ss ("1:30:00",
// minutes and seconds below 60). nullopt for anything else.
std::optional<std::int64_t> ParseTimeText(std::string_view text);

// Why the TIME text of a window field cannot be taken, and what to give instead.
struct TimeFault {
  std::string what;    // names the field and its text: "--duration 0: a duration must be ..."
  std::string advice;  // the forms of TIME, or a duration of at least one second
};

// The seconds of `text`, the TIME text of the window field `name` ("--start", "Duration",
// ...), or why it cannot be taken: not a time, or, for a `duration`, zero.
std::expected<std::int64_t, TimeFault> ParseWindowTime(std::string_view name, std::string_view text,
                                                       bool duration);

// Samples [first, first + count) of a channel.
struct SampleSpan {
  std::size_t first = 0;
  std::size_t count = 0;
  bool operator==(const SampleSpan&) const = default;
};

// The samples of a channel of `length` samples at `rate` per second that the window from
// `start_s` seconds (0 when absent) for `duration_s` seconds (to the end when absent) holds.
// `*cut` is set when the window runs past the end and was cut there. Fails when the start is
// at or past the end.
Result<SampleSpan> WindowOf(std::size_t length, int rate, std::optional<std::int64_t> start_s,
                            std::optional<std::int64_t> duration_s, bool* cut);

// `span` in consecutive pieces of `piece` samples, the last one shorter when it does not
// divide evenly.
std::vector<SampleSpan> SplitSpan(SampleSpan span, std::size_t piece);

// The recording start `seconds` after `startdate` ("MM/DD/YYYY") `starttime` ('hh:mm:ss'), on
// the next day (or days) when that passes midnight, as {"MM/DD/YYYY", "hh:mm:ss"}, zero-padded.
// 0 seconds gives the texts as they are. nullopt when the texts cannot be read.
std::optional<std::pair<std::string, std::string>> ShiftStart(std::string_view startdate,
                                                              std::string_view starttime,
                                                              std::int64_t seconds);

// "h:mm:ss" of `seconds`.
std::string DurationText(std::int64_t seconds);

}  // namespace corvane::importer
