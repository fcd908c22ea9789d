#include "converter/float_dot.h"

#include <cstring>

namespace corvane::converter {

namespace {

// kFloatDotGroup running sums, in vectors of kWidth floats: each lane is a plain left-to-right
// sum of every kFloatDotGroup-th product; then the vectors, and the lanes of the last one, are
// added pairwise. Inlined into each processor-specific entry below, so that each is made with
// its own instructions; the order differs between them, the bound below holds for all.
template <int kWidth>
inline __attribute__((always_inline)) float Body(const float* w, const float* x, std::size_t n) {
  typedef float Lanes __attribute__((vector_size(4 * kWidth)));
  constexpr int kSums = kFloatDotGroup / kWidth;
  Lanes a[kSums] = {};
  for (std::size_t i = 0; i < n; i += kFloatDotGroup) {
#pragma GCC unroll 16
    for (int j = 0; j < kSums; ++j) {
      Lanes wv, xv;
      std::memcpy(&wv, w + i + j * kWidth, sizeof wv);
      std::memcpy(&xv, x + i + j * kWidth, sizeof xv);
      a[j] += wv * xv;
    }
  }
#pragma GCC unroll 16
  for (int half = kSums / 2; half >= 1; half /= 2) {
#pragma GCC unroll 16
    for (int j = 0; j < half; ++j) a[j] += a[j + half];
  }
  float lanes[kWidth];
  std::memcpy(lanes, &a[0], sizeof lanes);
#pragma GCC unroll 16
  for (int half = kWidth / 2; half >= 1; half /= 2) {
#pragma GCC unroll 16
    for (int j = 0; j < half; ++j) lanes[j] += lanes[j + half];
  }
  return lanes[0];
}

float DotBase(const float* w, const float* x, std::size_t n) {
  return Body<4>(w, x, n);
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
__attribute__((target("avx"))) float DotAvx(const float* w, const float* x, std::size_t n) {
  return Body<8>(w, x, n);
}

__attribute__((target("avx512f"))) float DotAvx512(const float* w, const float* x, std::size_t n) {
  return Body<16>(w, x, n);
}

using Dot = float (*)(const float*, const float*, std::size_t);

Dot Pick() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return DotAvx512;
  if (__builtin_cpu_supports("avx")) return DotAvx;
  return DotBase;
}
#endif

}  // namespace

float FloatDot(const float* w, const float* x, std::size_t n) {
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
  static const Dot dot = Pick();
  return dot(w, x, n);
#else
  return DotBase(w, x, n);
#endif
}

double FloatDotErrorFactor(std::size_t n) {
  // Each product passes through at most: the rounding of its weight to float, the product, the
  // n / kFloatDotGroup additions of its lane and the 5 levels of the tree (32 sums). With k such
  // roundings of unit roundoff u the relative error is at most k u / (1 - k u); three more
  // are slack.
  const double u = 1.0 / (1 << 24);
  const double k = static_cast<double>(n / kFloatDotGroup) + 10;
  return k * u / (1 - k * u);
}

}  // namespace corvane::converter
