// The texts the Windows front end shows (UTF-8), worded as the desktop converter words them.
#pragma once

namespace corvane::win {

inline constexpr char kTitle[] = "Corvane import";
inline constexpr char kOpenDialogTitle[] = "Get a single EDF file (or paired files)";
inline constexpr char kSplitText[] = "Split into 90-minute recordings";
inline constexpr char kTimeTip[] = "Whole seconds (600) or h:mm:ss (1:30:00)";

}  // namespace corvane::win
