#include "resample/sinc_kernel.h"

#include <cmath>
#include <vector>

namespace corvane::resample {

namespace {

constexpr double kPi = 3.141592653589793238462643383279502884;

// sin(x) and cos(x) for 0 <= x <= pi/4 by their Taylor series, summed until the terms no
// longer count.
double SinSeries(double x) {
  const double x2 = x * x;
  double term = x, sum = x;
  for (int k = 1; k < 30; ++k) {
    term = -term * x2 / static_cast<double>((2 * k) * (2 * k + 1));
    const double next = sum + term;
    if (next == sum) break;
    sum = next;
  }
  return sum;
}

double CosSeries(double x) {
  const double x2 = x * x;
  double term = 1, sum = 1;
  for (int k = 1; k < 30; ++k) {
    term = -term * x2 / static_cast<double>((2 * k - 1) * (2 * k));
    const double next = sum + term;
    if (next == sum) break;
    sum = next;
  }
  return sum;
}

}  // namespace

double SinPiRatio(long long i, long long n) {
  // Reduce exactly in integers: sin has period 2n in i, is odd about n, and symmetric about n/2.
  long long m = i % (2 * n);
  if (m < 0) m += 2 * n;
  double sign = 1;
  if (m >= n) m -= n, sign = -1;
  // sin(pi * m / n) = sin(pi * (n - m) / n); keep 2m <= n so the angle is at most pi/2.
  if (2 * m > n) m = n - m;
  // Past pi/4, sin(pi * m / n) = cos(pi * (n - 2m) / 2n), so each series sees at most pi/4.
  if (4 * m > n) {
    return sign * CosSeries(kPi * static_cast<double>(n - 2 * m) / static_cast<double>(2 * n));
  }
  return sign * SinSeries(kPi * static_cast<double>(m) / static_cast<double>(n));
}

double BesselI0(double x) {
  // Sum of ((x/2)^k / k!)^2; every term is positive, so the sum converges without cancellation.
  const double q = x * x / 4;
  double term = 1, sum = 1;
  for (int k = 1; k < 500; ++k) {
    term *= q / static_cast<double>(k * k);
    const double next = sum + term;
    if (next == sum) break;
    sum = next;
  }
  return sum;
}

void BesselI0Lanes(const double* x, double* out) {
  // Lane by lane the operations of BesselI0 in its order; a lane whose sum stops keeps it (and
  // its term) while the others go on. Pairs of lanes: vectors every x86-64 processor has.
  typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
  typedef long long Mask __attribute__((vector_size(2 * sizeof(double))));
  constexpr int kPairs = kBesselLanes / 2;
  Pair q[kPairs], term[kPairs], sum[kPairs];
  Mask done[kPairs];
  for (int j = 0; j < kPairs; ++j) {
    const Pair v = {x[2 * j], x[2 * j + 1]};
    q[j] = v * v / 4;
    term[j] = Pair{1, 1};
    sum[j] = term[j];
    done[j] = Mask{0, 0};
  }
  for (int k = 1; k < 500; ++k) {
    const double kk = static_cast<double>(k * k);
    Mask all = {-1, -1};
    for (int j = 0; j < kPairs; ++j) {
      const Pair next_term = term[j] * (q[j] / kk);
      const Pair next = sum[j] + next_term;
      done[j] |= next == sum[j];
      sum[j] = done[j] ? sum[j] : next;
      term[j] = done[j] ? term[j] : next_term;
      all &= done[j];
    }
    if (all[0] && all[1]) break;
  }
  for (int j = 0; j < kPairs; ++j) out[2 * j] = sum[j][0], out[2 * j + 1] = sum[j][1];
}

const SincKernel& SincKernel::Get() {
  static const SincKernel kernel;
  return kernel;
}

SincKernel::SincKernel()
    : sines_(2 * kResolution),
      window_scale_(1 / BesselI0(kBeta)),
      table_(new std::atomic<double>[(kEntries / kGroup + 1) * kGroup]),
      made_(new std::atomic<bool>[kEntries / kGroup + 1]) {
  // sin(pi * i / kResolution) repeats every 2 * kResolution entries, and SinPiRatio reduces i to
  // that period in integers first: one period gives every entry's sine to the bit.
  for (long long i = 0; i < 2 * kResolution; ++i)
    sines_[static_cast<std::size_t>(i)] = SinPiRatio(i, kResolution);
  for (std::size_t g = 0; g <= kEntries / kGroup; ++g) made_[g].store(false);
}

void SincKernel::Make(std::size_t g) const {
  static_assert(kGroup == kBesselLanes);
  const std::size_t first = g * kGroup;
  double args[kGroup] = {}, bessel[kGroup];
  for (std::size_t l = 0; l < kGroup; ++l) {
    const std::size_t i = first + l;
    if (i == 0 || i >= kEntries) continue;
    // exact: kResolution is a power of 2
    const double r = static_cast<double>(i) / kResolution / kZeroCrossings;
    args[l] = kBeta * std::sqrt(1 - r * r);
  }
  BesselI0Lanes(args, bessel);
  for (std::size_t l = 0; l < kGroup; ++l) {
    const std::size_t i = first + l;
    double entry = 0;  // the window ends at kEntries
    if (i == 0) {
      entry = 1;
    } else if (i < kEntries) {
      const double u = static_cast<double>(i) / kResolution;
      const double sinc = sines_[i % (2 * kResolution)] / (kPi * u);
      entry = sinc * (bessel[l] * window_scale_);
    }
    table_[i].store(entry, std::memory_order_relaxed);
  }
  made_[g].store(true, std::memory_order_release);
}

}  // namespace corvane::resample
