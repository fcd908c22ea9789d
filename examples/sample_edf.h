// The project's own sample recording: a small, valid, single-signal EDF file of two minutes of
// EEG at 256 Hz with a waxing and waning 10 Hz (alpha) rhythm over background noise.
#pragma once

#include <cstdint>
#include <vector>

#include "util/coding.h"

namespace corvane::examples {

inline constexpr int kSampleRate = 256;     // samples per one-second record
inline constexpr int kSampleSeconds = 120;  // records
inline constexpr int kSampleDigitalMax = 2047;
inline constexpr double kSamplePhysicalMax = 500.0;  // microvolts

// The signal's digital samples, deterministic (the same on every run and platform).
std::vector<std::int16_t> SampleEdfSignal();

// The whole file.
Bytes SampleEdfBytes();

}  // namespace corvane::examples
