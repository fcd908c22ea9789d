// The loops of the sum kernels, written once for every vector width: each entry of
// sum_kernels.cc makes them at the width of the processor it is for, and they are inlined there
// whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resample/sum_kernels.h"

namespace corvane::resample::sum_loops {

// kWidth values of T (doubles or floats), the width of the vectors the target processor has:
// the code below is made once for each width (16, 32 or 64 bytes).
template <typename T, int kWidth>
struct VecOf {
  typedef T Type __attribute__((vector_size(sizeof(T) * kWidth)));
};
template <int kWidth, typename T = double>
using Vec = typename VecOf<T, kWidth>::Type;

template <typename V, typename T>
inline __attribute__((always_inline)) void Load(V& v, const T* p) {
  std::memcpy(&v, p, sizeof v);
}

// The values of the taps of a row laid out in streams (see StridedSums): p points at tap i's
// first lane, tap after tap.
template <typename T>
struct Taps {
  Taps(const T* x, std::size_t first, std::size_t streams, std::size_t length)
      : s(first % streams), streams(streams), length(length), p(x + s * length + first / streams) {}
  // The next tap: the next stream, or the first one a position further on.
  inline __attribute__((always_inline)) void Next() {
    if (++s == streams) {
      s = 0;
      p -= (streams - 1) * length - 1;
    } else {
      p += length;
    }
  }
  std::size_t s, streams, length;
  const T* p;
};

// a[g] += wi * (the lanes of the current tap), for the kVecs vectors of a block of lanes; then
// on to the next tap.
template <int kWidth, int kVecs, typename T>
inline __attribute__((always_inline)) void AddTap(Vec<kWidth, T> (&a)[kVecs], T wi, Taps<T>& tap) {
#pragma GCC unroll 16
  for (int g = 0; g < kVecs; ++g) {
    Vec<kWidth, T> v;
    Load(v, tap.p + g * kWidth);
    a[g] += wi * v;
  }
  tap.Next();
}

// kGroups groups of kSumLanes lanes at once, each with two running sums (even and odd taps) so
// that the additions of neighbouring taps overlap.
template <int kWidth, int kGroups>
inline __attribute__((always_inline)) void StridedBlock(const double* w, std::size_t taps,
                                                        const double* x, std::size_t first,
                                                        std::size_t streams, std::size_t length,
                                                        double* sums) {
  constexpr int kVecs = kGroups * static_cast<int>(kSumLanes) / kWidth;
  Vec<kWidth> a[2][kVecs] = {};
  Taps<double> tap(x, first, streams, length);
  std::size_t i = 0;
  for (; i + 2 <= taps; i += 2) {
    AddTap<kWidth, kVecs>(a[0], w[i], tap);
    AddTap<kWidth, kVecs>(a[1], w[i + 1], tap);
  }
  if (i < taps) AddTap<kWidth, kVecs>(a[0], w[i], tap);
#pragma GCC unroll 16
  for (int g = 0; g < kVecs; ++g) {
    const Vec<kWidth> v = a[0][g] + a[1][g];
    std::memcpy(sums + g * kWidth, &v, sizeof v);
  }
}

template <int kWidth, int kGroups>
inline __attribute__((always_inline)) void StridedBody(const double* w, std::size_t taps,
                                                       const double* x, std::size_t first,
                                                       std::size_t streams, std::size_t length,
                                                       std::size_t count, double* sums) {
  std::size_t j = 0;
  for (; j + kGroups * kSumLanes <= count; j += kGroups * kSumLanes)
    StridedBlock<kWidth, kGroups>(w, taps, x + j, first, streams, length, sums + j);
  for (; j < count; j += kSumLanes)
    StridedBlock<kWidth, 1>(w, taps, x + j, first, streams, length, sums + j);
}

// The sum of the lanes of v, in halves: lane j and lane j + kWidth / 2 first, and so on.
template <typename T, int kWidth>
inline __attribute__((always_inline)) T Total(const Vec<kWidth, T>& v) {
  if constexpr (kWidth == 1) {
    return v[0];
  } else {
    constexpr int h = kWidth / 2;
    Vec<h, T> lo, hi;
    std::memcpy(&lo, &v, sizeof lo);
    std::memcpy(&hi, reinterpret_cast<const char*>(&v) + sizeof lo, sizeof hi);
    return Total<T, h>(lo + hi);
  }
}

// Two running sums a row, each over every other vector of taps.
template <int kWidth, int kRows>
inline __attribute__((always_inline)) void RowBody(const double* w, const double* x, std::size_t n,
                                                   double* sums) {
  constexpr int kStep = 2 * static_cast<int>(kSumLanes) / kWidth;  // vectors a pass
  Vec<kWidth> a[kRows][2] = {};
  for (std::size_t i = 0; i < n; i += 2 * kSumLanes) {
#pragma GCC unroll 8
    for (int j = 0; j < kStep; ++j) {
      Vec<kWidth> xv;
      Load(xv, x + i + j * kWidth);
#pragma GCC unroll 2
      for (int r = 0; r < kRows; ++r) {
        Vec<kWidth> wv;
        Load(wv, w + r * n + i + j * kWidth);
        a[r][j % 2] += wv * xv;
      }
    }
  }
#pragma GCC unroll 2
  for (int r = 0; r < kRows; ++r) sums[r] = Total<double, kWidth>(a[r][0] + a[r][1]);
}

template <int kWidth>
inline __attribute__((always_inline)) void Rows(const double* w, std::size_t rows, const double* x,
                                                std::size_t n, double* sums) {
  if (rows == 2) {
    RowBody<kWidth, 2>(w, x, n, sums);
  } else {
    RowBody<kWidth, 1>(w, x, n, sums);
  }
}

// sum over i < n of w[i] * x[i] for counts x, n a multiple of 4: two running sums, each over
// every other vector of taps, the counts made doubles on the way.
template <int kWidth>
inline __attribute__((always_inline)) double CountsDot(const double* w, const std::int16_t* x,
                                                       std::size_t n) {
  Vec<kWidth> a[2] = {};
  std::size_t i = 0;
  for (; i + 2 * kWidth <= n; i += 2 * kWidth) {
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      Vec<kWidth, std::int16_t> counts;
      Load(counts, x + i + h * kWidth);
      const auto xv =
          __builtin_convertvector(__builtin_convertvector(counts, Vec<kWidth, int>), Vec<kWidth>);
      Vec<kWidth> wv;
      Load(wv, w + i + h * kWidth);
      a[h] += wv * xv;
    }
  }
  double sum = Total<double, kWidth>(a[0] + a[1]);
  for (; i < n; ++i) sum += w[i] * x[i];
  return sum;
}

// The same in floats, kGroups groups of kFloatSumLanes lanes at once: the products of each block
// of kFloatBlock taps are summed in floats, in two running sums (even and odd taps, so that the
// additions of neighbouring taps overlap and each sum adds at most kFloatBlock / 2 products), and
// each block's sums are added into sums in doubles.
inline constexpr std::size_t kFloatBlock = 16;

template <int kWidth, int kGroups>
inline __attribute__((always_inline)) void FloatStridedBlock(const float* w, std::size_t taps,
                                                             const float* x, std::size_t first,
                                                             std::size_t streams,
                                                             std::size_t length, double* sums) {
  constexpr int kVecs = kGroups * static_cast<int>(kFloatSumLanes) / kWidth;
  constexpr int kHalf = kWidth / 2;
  Vec<kHalf> d[kVecs][2] = {};
  Taps<float> tap(x, first, streams, length);
  for (std::size_t b = 0; b < taps; b += kFloatBlock) {
    const std::size_t end = std::min(taps, b + kFloatBlock);
    Vec<kWidth, float> a[2][kVecs] = {};
    std::size_t i = b;
    for (; i + 2 <= end; i += 2) {
      AddTap<kWidth, kVecs>(a[0], w[i], tap);
      AddTap<kWidth, kVecs>(a[1], w[i + 1], tap);
    }
    if (i < end) AddTap<kWidth, kVecs>(a[0], w[i], tap);
#pragma GCC unroll 16
    for (int g = 0; g < kVecs; ++g) {
      const Vec<kWidth, float> v = a[0][g] + a[1][g];
      float lanes[kWidth];
      std::memcpy(lanes, &v, sizeof lanes);
      Vec<kHalf> lo, hi;
#pragma GCC unroll 16
      for (int j = 0; j < kHalf; ++j) {
        lo[j] = lanes[j];
        hi[j] = lanes[kHalf + j];
      }
      d[g][0] += lo;
      d[g][1] += hi;
    }
  }
#pragma GCC unroll 16
  for (int g = 0; g < kVecs; ++g) {
    std::memcpy(sums + g * kWidth, &d[g][0], sizeof d[g][0]);
    std::memcpy(sums + g * kWidth + kHalf, &d[g][1], sizeof d[g][1]);
  }
}

template <int kWidth, int kGroups>
inline __attribute__((always_inline)) void FloatStridedBody(const float* w, std::size_t taps,
                                                            const float* x, std::size_t first,
                                                            std::size_t streams, std::size_t length,
                                                            std::size_t count, double* sums) {
  std::size_t j = 0;
  for (; j + kGroups * kFloatSumLanes <= count; j += kGroups * kFloatSumLanes)
    FloatStridedBlock<kWidth, kGroups>(w, taps, x + j, first, streams, length, sums + j);
  for (; j < count; j += kFloatSumLanes)
    FloatStridedBlock<kWidth, 1>(w, taps, x + j, first, streams, length, sums + j);
}

// kTogether outputs side by side, so that their sums overlap: one running sum for each row of
// each.
template <int kWidth, int kRows, int kTogether>
inline __attribute__((always_inline)) void ManyBody(const float* table, std::size_t stride,
                                                    std::size_t n, const std::uint32_t* row_of,
                                                    const float* x, const std::uint32_t* starts,
                                                    std::size_t count, float* lo, float* hi) {
  std::size_t j = 0;
  const auto some = [&]<int kOutputs>() {
    const float* w[kOutputs];
    const float* xs[kOutputs];
    for (int o = 0; o < kOutputs; ++o) {
      w[o] = table + row_of[j + o] * stride;
      xs[o] = x + starts[j + o];
    }
    Vec<kWidth, float> a[kOutputs][kRows] = {};
    for (std::size_t i = 0; i < n; i += kWidth) {
#pragma GCC unroll 8
      for (int o = 0; o < kOutputs; ++o) {
        Vec<kWidth, float> xv;
        Load(xv, xs[o] + i);
#pragma GCC unroll 2
        for (int r = 0; r < kRows; ++r) {
          Vec<kWidth, float> wv;
          Load(wv, w[o] + r * stride + i);
          a[o][r] += wv * xv;
        }
      }
    }
    for (int o = 0; o < kOutputs; ++o) {
      lo[j + o] = Total<float, kWidth>(a[o][0]);
      if constexpr (kRows == 2) hi[j + o] = Total<float, kWidth>(a[o][1]);
    }
    j += kOutputs;
  };
  while (j + kTogether <= count) some.template operator()<kTogether>();
  while (j < count) some.template operator()<1>();
}

template <int kWidth, int kTogether>
inline __attribute__((always_inline)) void Many(const float* table, std::size_t stride,
                                                std::size_t n, std::size_t rows,
                                                const std::uint32_t* row_of, const float* x,
                                                const std::uint32_t* starts, std::size_t count,
                                                float* lo, float* hi) {
  if (rows == 2) {
    ManyBody<kWidth, 2, kTogether>(table, stride, n, row_of, x, starts, count, lo, hi);
  } else {
    ManyBody<kWidth, 1, kTogether>(table, stride, n, row_of, x, starts, count, lo, hi);
  }
}

}  // namespace corvane::resample::sum_loops
