#include "examples/sample_edf.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

namespace corvane::examples {

namespace {

// A small deterministic generator (64-bit LCG), so the file is the same everywhere.
class Noise {
 public:
  // Uniform in [-1, 1).
  double Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 11) / 4503599627370496.0 - 1.0;
  }

 private:
  std::uint64_t state_ = 0x5eed;
};

void PutField(Bytes* out, std::string_view text, std::size_t width) {
  const std::size_t n = std::min(text.size(), width);
  out->insert(out->end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  out->insert(out->end(), width - n, ' ');
}

}  // namespace

std::vector<std::int16_t> SampleEdfSignal() {
  constexpr double kTwoPi = 2 * std::numbers::pi;
  constexpr double kMicrovoltsPerCount = kSamplePhysicalMax / kSampleDigitalMax;
  Noise noise;
  double brown = 0;  // slow drift: low-pass filtered noise
  std::vector<std::int16_t> out;
  out.reserve(kSampleRate * kSampleSeconds);
  for (int i = 0; i < kSampleRate * kSampleSeconds; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    // Alpha at 10 Hz, its amplitude waxing and waning over about 8 s, between 10 and 50 uV.
    const double envelope = 30 + 20 * std::sin(kTwoPi * t / 8.0);
    const double alpha = envelope * std::sin(kTwoPi * 10.0 * t);
    const double theta = 6 * std::sin(kTwoPi * 6.0 * t + 1.0);
    brown = 0.995 * brown + 0.8 * noise.Next();
    const double uv = alpha + theta + brown + 4 * noise.Next();
    long counts = std::lround(uv / kMicrovoltsPerCount);
    counts = std::clamp<long>(counts, -kSampleDigitalMax, kSampleDigitalMax);
    out.push_back(static_cast<std::int16_t>(counts));
  }
  return out;
}

Bytes SampleEdfBytes() {
  Bytes out;
  PutField(&out, "0", 8);
  // EDF+ style subfields: code, sex, birthdate, name.
  PutField(&out, "CRV-0001 F 12-MAR-1984 Sample_Subject", 80);
  PutField(&out, "Startdate 16-SEP-2015 CRV-REC-0001 Technician Corvane_sample_generator", 80);
  PutField(&out, "16.09.15", 8);
  PutField(&out, "20.35.00", 8);
  PutField(&out, "512", 8);  // header bytes: 256 + 256 per signal
  PutField(&out, "", 44);
  PutField(&out, std::to_string(kSampleSeconds), 8);
  PutField(&out, "1", 8);  // seconds per record
  PutField(&out, "1", 4);  // signals
  PutField(&out, "EEG Fpz-Cz", 16);
  PutField(&out, "AgAgCl cup electrode", 80);
  PutField(&out, "uV", 8);
  // Symmetric ranges, so physical = digital * physMax / digMax exactly.
  PutField(&out, "-500", 8);
  PutField(&out, "500", 8);
  PutField(&out, std::to_string(-kSampleDigitalMax), 8);
  PutField(&out, std::to_string(kSampleDigitalMax), 8);
  PutField(&out, "HP:0.5Hz LP:70Hz N:50Hz", 80);
  PutField(&out, std::to_string(kSampleRate), 8);
  PutField(&out, "", 32);
  for (std::int16_t v : SampleEdfSignal()) PutInt16(&out, v);
  return out;
}

}  // namespace corvane::examples
