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

namespace {

// kWidth values of T side by side.
template <typename T, int kWidth>
struct VecOf {
  typedef T Type __attribute__((vector_size(sizeof(T) * kWidth)));
};

// Lane by lane the operations of BesselI0 in its order, kWidth lanes to a vector; a lane whose
// sum stops keeps it (and its term) while the others go on. Each lane's steps are the same in
// every width.

template <int kWidth>
inline __attribute__((always_inline)) void BesselLanesBy(const double* x, double* out) {
  using Vec = typename VecOf<double, kWidth>::Type;
  using Mask = typename VecOf<long long, kWidth>::Type;
  constexpr int kVecs = kBesselLanes / kWidth;
  Vec q[kVecs], term[kVecs], sum[kVecs];
  Mask done[kVecs];
  for (int j = 0; j < kVecs; ++j) {
    Vec v;
    for (int l = 0; l < kWidth; ++l) v[l] = x[kWidth * j + l];
    q[j] = v * v / 4;
    term[j] = Vec{} + 1;
    sum[j] = term[j];
    done[j] = Mask{};
  }
  for (int k = 1; k < 500; ++k) {
    const double kk = static_cast<double>(k * k);
    Mask all = Mask{} - 1;
    for (int j = 0; j < kVecs; ++j) {
      const Vec next_term = term[j] * (q[j] / kk);
      const Vec next = sum[j] + next_term;
      done[j] |= next == sum[j];
      sum[j] = done[j] ? sum[j] : next;
      term[j] = done[j] ? term[j] : next_term;
      all &= done[j];
    }
    bool stopped = true;
    for (int l = 0; l < kWidth; ++l) stopped = stopped && all[l];
    if (stopped) break;
  }
  for (int j = 0; j < kVecs; ++j)
    for (int l = 0; l < kWidth; ++l) out[kWidth * j + l] = sum[j][l];
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
// Four lanes to a vector where the processor has AVX2, chosen at run time. Not on Windows: there
// GCC cannot align the stack for 32-byte vectors it spills (see sum_kernels.cc).
#define CORVANE_BESSEL_AVX2 1
__attribute__((target("avx2"))) void BesselLanesAvx2(const double* x, double* out) {
  BesselLanesBy<4>(x, out);
}
#endif

}  // namespace

void BesselI0LanesPlain(const double* x, double* out) {
  BesselLanesBy<2>(x, out);
}

void BesselI0Lanes(const double* x, double* out) {
#ifdef CORVANE_BESSEL_AVX2
  static const auto entry = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &BesselLanesAvx2 : &BesselI0LanesPlain;
  }();
  entry(x, out);
#else
  BesselI0LanesPlain(x, out);
#endif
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
