// The resampler against libsoxr (high quality, one-shot), on an hour of one channel at rates
// EDF files use, in the same process and run. Prints each one's best time of several runs and
// the ratio. Target: ours / libsoxr <= 2 (libsoxr filters by FFT; ours is a direct
// convolution, estimated in floats and made exact in doubles where the estimate cannot settle a
// count, for bit-identical results on every platform).
#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "importer/pass.h"
#include "resample/resample.h"

namespace {

using Clock = std::chrono::steady_clock;
using corvane::importer::kRawRate;

std::vector<std::int16_t> Signal(double rate, double seconds) {
  std::vector<std::int16_t> v(static_cast<std::size_t>(rate * seconds));
  std::uint32_t state = 1;
  for (std::size_t i = 0; i < v.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / rate;
    v[i] = static_cast<std::int16_t>(std::lround(3000 * std::sin(2 * 3.14159265358979 * 10 * t) +
                                                 static_cast<int>(state >> 24) - 128));
  }
  return v;
}

std::vector<std::int16_t> Soxr(const std::vector<std::int16_t>& in, double in_rate) {
  std::vector<std::int16_t> out(corvane::ResampledCount(in.size(), in_rate, kRawRate) + 2);
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  std::size_t used = 0, made = 0;
  if (soxr_oneshot(in_rate, kRawRate, 1, in.data(), in.size(), &used, out.data(), out.size(), &made,
                   &io, &q, nullptr) != nullptr)
    std::exit(1);
  out.resize(made);
  return out;
}

template <typename F>
double Best(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // "first" is the first call at a rate, which also makes the rate's table of weights; later
  // calls at that rate (the other channels of a file, the other files of a batch) reuse it.
  std::printf("%-10s %12s %12s %12s %8s\n", "rate (Hz)", "first (s)", "ours (s)", "libsoxr (s)",
              "ratio");
  // Further arguments pick rates of their own in place of the usual ones.
  std::vector<double> rates = {200.0, 250.0, 500.0, 512.0, 1000.0, 173.3, 268.08257310632};
  if (argc > 2) {
    rates.clear();
    for (int i = 2; i < argc; ++i) rates.push_back(std::atof(argv[i]));
  }
  double worst = 0;
  for (const double rate : rates) {
    const auto in = Signal(rate, 3600);
    std::size_t sink = 0;
    const double first = Best(1, [&] { sink += corvane::Resample(in, rate, kRawRate)->size(); });
    const double ours = Best(runs, [&] { sink += corvane::Resample(in, rate, kRawRate)->size(); });
    const double theirs = Best(runs, [&] { sink += Soxr(in, rate).size(); });
    worst = std::max(worst, ours / theirs);
    std::printf("%-10.4g %12.3f %12.3f %12.3f %8.2f\n", rate, first, ours, theirs, ours / theirs);
    if (sink == 0) return 1;
  }
  std::printf("worst ratio %.2f (target <= 2)\n", worst);
  return 0;
}
