#include "converter/float_dot.h"

#include <cstring>

namespace corvane::converter {

namespace {

// kFloatDotGroup running sums, in vectors of kWidth floats: each lane is a plain left-to-right
// sum of every kFloatDotGroup-th product; then the vectors, and the lanes of the last one, are
// added pairwise. Inlined into each processor-specific entry below, so that each is made with
// its own instructions; the order differs between them, the bound below holds for all. kRows
// sums at once, of rows w, w + n, ... against the same x (each x read once).
template <int kWidth, int kRows>
inline __attribute__((always_inline)) void Body(const float* w, const float* x, std::size_t n,
                                                float* sums) {
  typedef float Lanes __attribute__((vector_size(4 * kWidth)));
  constexpr int kSums = kFloatDotGroup / kWidth;
  Lanes a[kRows][kSums] = {};
  for (std::size_t i = 0; i < n; i += kFloatDotGroup) {
#pragma GCC unroll 16
    for (int j = 0; j < kSums; ++j) {
      Lanes xv;
      std::memcpy(&xv, x + i + j * kWidth, sizeof xv);
#pragma GCC unroll 4
      for (int r = 0; r < kRows; ++r) {
        Lanes wv;
        std::memcpy(&wv, w + r * n + i + j * kWidth, sizeof wv);
        a[r][j] += wv * xv;
      }
    }
  }
#pragma GCC unroll 4
  for (int r = 0; r < kRows; ++r) {
#pragma GCC unroll 16
    for (int half = kSums / 2; half >= 1; half /= 2) {
#pragma GCC unroll 16
      for (int j = 0; j < half; ++j) a[r][j] += a[r][j + half];
    }
    float lanes[kWidth];
    std::memcpy(lanes, &a[r][0], sizeof lanes);
#pragma GCC unroll 16
    for (int half = kWidth / 2; half >= 1; half /= 2) {
#pragma GCC unroll 16
      for (int j = 0; j < half; ++j) lanes[j] += lanes[j + half];
    }
    sums[r] = lanes[0];
  }
}

template <int kRows>
void DotBase(const float* w, const float* x, std::size_t n, float* sums) {
  Body<4, kRows>(w, x, n, sums);
}

// The wider entries are chosen at run time. Not on Windows: there GCC cannot align the stack for
// 32- and 64-byte vectors it spills, and the plain entry gives the same counts anyway.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define CORVANE_WIDE_VECTORS 1

template <int kRows>
__attribute__((target("avx"))) void DotAvx(const float* w, const float* x, std::size_t n,
                                           float* sums) {
  Body<8, kRows>(w, x, n, sums);
}

template <int kRows>
__attribute__((target("avx512f"))) void DotAvx512(const float* w, const float* x, std::size_t n,
                                                  float* sums) {
  Body<16, kRows>(w, x, n, sums);
}

using Dot = void (*)(const float*, const float*, std::size_t, float*);

template <int kRows>
Dot Pick() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return DotAvx512<kRows>;
  if (__builtin_cpu_supports("avx")) return DotAvx<kRows>;
  return DotBase<kRows>;
}
#endif

}  // namespace

float FloatDot(const float* w, const float* x, std::size_t n) {
  float sum = 0;
#ifdef CORVANE_WIDE_VECTORS
  static const Dot dot = Pick<1>();
  dot(w, x, n, &sum);
#else
  DotBase<1>(w, x, n, &sum);
#endif
  return sum;
}

void FloatDot2(const float* w, const float* x, std::size_t n, float sums[2]) {
#ifdef CORVANE_WIDE_VECTORS
  static const Dot dot = Pick<2>();
  dot(w, x, n, sums);
#else
  DotBase<2>(w, x, n, sums);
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
