/*
 * Checks the typed Start and Duration against the recording's length and words the reason when
 * they cannot be used. CheckWindow stops at the first problem; TooLongReason takes its result and
 * stays silent if a reason is already set.
 */
#include "form/form.h"

#include <algorithm>
#include <tuple>

#include "importer/pass.h"
#include "importer/window.h"
#include "util/text.h"

namespace corvane::form {

WindowChoice CheckWindow(std::string_view start, std::string_view duration,
                         std::optional<std::int64_t> length_s) {
  WindowChoice w;
  // Start comes first, so its error is the one reported when both texts are bad.
  for (auto [text, seconds, what] : {std::tuple{Strip(start), &w.start_s, "Start"},
                                     std::tuple{Strip(duration), &w.duration_s, "Duration"}}) {
    // A blank text leaves the field as WindowChoice initialises it.
    if (text.empty()) continue;
    auto parsed = importer::ParseWindowTime(what, text, seconds == &w.duration_s);
    if (!parsed) {
      w.reason = parsed.error().what + " " + parsed.error().advice;
      return w;
    }
    *seconds = *parsed;
  }
  // Without a known length the times are still parsed, but seconds is not computed.
  if (!length_s) return w;
  constexpr int kRate = importer::kRawRate;
  bool cut = false;
  // A negative length is raised to 0 before the cast, which would otherwise wrap it to a huge
  // sample count.
  auto span =
      importer::WindowOf(static_cast<std::size_t>(std::max<std::int64_t>(*length_s, 0)) * kRate,
                         kRate, w.start_s, w.duration_s, &cut);
  if (!span) {
    w.reason = span.error().message + ": set Start before the end of the recording.";
    return w;
  }
  w.seconds = static_cast<std::int64_t>(span->count / kRate);
  return w;
}

bool LongerThanOneRecording(std::int64_t seconds) {
  // Testing the sign first keeps a negative value from wrapping in the cast; exactly kMaxSamples
  // still fits.
  return seconds > 0 &&
         static_cast<std::uint64_t>(seconds) * importer::kRawRate > importer::kMaxSamples;
}

std::string TooLongReason(const WindowChoice& window, bool split) {
  if (split || !window.reason.empty() || !LongerThanOneRecording(window.seconds)) return {};
  const std::string most =
      importer::DurationText(static_cast<std::int64_t>(importer::kMaxSamples / importer::kRawRate));
  return importer::DurationText(window.seconds) + " is longer than the " + most +
         " one recording holds: tick \"Split into 90-minute recordings\", or give a Duration "
         "of " +
         most + " or less.";
}

}  // namespace corvane::form
