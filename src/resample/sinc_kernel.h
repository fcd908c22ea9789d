// The low-pass kernel of the resampler: a Kaiser-windowed sinc, tabulated finely and read with
// linear interpolation. The table's entries are made as they are first read, a few at a time: a
// conversion with few phases reads a small share of them.
//
// Every entry is made with the four basic operations and square roots only, never with the C
// library's sin or exp, whose last bits differ between runtimes: so the kernel, and with it
// every resampled recording, is the same to the bit on every platform.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace corvane::resample {

class SincKernel {
 public:
  // Zero crossings on each side of the centre. With the window below this gives a transition
  // band of a tenth of the band kept and about 100 dB of stopband attenuation.
  static constexpr int kZeroCrossings = 64;
  // Where the kernel's band ends, as a share of the kept band: the transition runs from 0.9 to
  // 1.0, so nothing at or above the lower rate's Nyquist frequency passes.
  static constexpr double kCutoff = 0.95;
  // Table entries per zero crossing.
  static constexpr int kResolution = 1024;
  // Kaiser window shape for about 100 dB.
  static constexpr double kBeta = 10.06;

  // The one kernel, made on first use; every member is thread-safe.
  static const SincKernel& Get();

  // sinc(u) times the window at u, for u >= 0 in zero crossings; 0 from kZeroCrossings on.
  double At(double u) const {
    const double pos = u * kResolution;
    if (!(pos < static_cast<double>(kZeroCrossings) * kResolution)) return 0;
    const auto i = static_cast<std::size_t>(pos);
    const double f = pos - static_cast<double>(i);
    const double a = Entry(i), b = Entry(i + 1);
    return a + f * (b - a);
  }

 private:
  // Entries are made in groups of this many, side by side.
  static constexpr std::size_t kGroup = 8;
  static constexpr std::size_t kEntries = static_cast<std::size_t>(kZeroCrossings) * kResolution;

  SincKernel();
  // Entry i < kEntries + 1: 1 at 0, the formula up to kEntries, 0 at kEntries.
  double Entry(std::size_t i) const {
    if (!made_[i / kGroup].load(std::memory_order_acquire)) Make(i / kGroup);
    return table_[i].load(std::memory_order_relaxed);
  }
  // Makes the entries of group g. Two threads may make the same group at once: both store the
  // same values.
  void Make(std::size_t g) const;

  std::vector<double> sines_;  // sin(pi * i / kResolution) for i < 2 * kResolution
  double window_scale_ = 0;    // 1 / BesselI0(kBeta)
  std::unique_ptr<std::atomic<double>[]> table_;  // kEntries + 1 entries, whole groups
  std::unique_ptr<std::atomic<bool>[]> made_;     // per group
};

// sin(pi * i / n) for n > 0, made with basic operations only (exposed for tests).
double SinPiRatio(long long i, long long n);

// The modified Bessel function I0(x), made with basic operations only (exposed for tests).
double BesselI0(double x);

// BesselI0 of kBesselLanes arguments at once, side by side in the widest vectors the processor
// offers: out[l] is BesselI0(x[l]) to the bit.
inline constexpr int kBesselLanes = 8;
void BesselI0Lanes(const double* x, double* out);

// The same in vectors of two, which every processor has (exposed for tests).
void BesselI0LanesPlain(const double* x, double* out);

}  // namespace corvane::resample
