#include "converter/sum_kernels.h"

#include <cstring>

namespace corvane::converter {

namespace {

// kSumLanes doubles. On processors without 64-byte vectors the compiler splits each operation.
typedef double Lanes __attribute__((vector_size(8 * kSumLanes)));

// Loads by reference: a 64-byte vector returned by value would change the ABI between entries.
inline __attribute__((always_inline)) void Load(Lanes& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}

// kGroups groups of lanes at once, each with two running sums (even and odd taps) so that the
// additions of neighbouring taps overlap.
template <int kGroups>
inline __attribute__((always_inline)) void StridedBlock(const double* w, std::size_t taps,
                                                        const double* x, std::size_t first,
                                                        std::size_t streams, std::size_t length,
                                                        double* sums) {
  Lanes a[2][kGroups] = {};
  std::size_t s = first % streams;
  const double* p = x + s * length + first / streams;
  // The pointer for the next tap: the next stream, or the first one a position further on.
  const auto advance = [&] {
    if (++s == streams) {
      s = 0;
      p -= (streams - 1) * length - 1;
    } else {
      p += length;
    }
  };
  std::size_t i = 0;
  for (; i + 2 <= taps; i += 2) {
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      const double wi = w[i + h];
#pragma GCC unroll 8
      for (int g = 0; g < kGroups; ++g) {
        Lanes v;
        Load(v, p + g * kSumLanes);
        a[h][g] += wi * v;
      }
      advance();
    }
  }
  if (i < taps) {
    const double wi = w[i];
#pragma GCC unroll 8
    for (int g = 0; g < kGroups; ++g) {
      Lanes v;
      Load(v, p + g * kSumLanes);
      a[0][g] += wi * v;
    }
  }
#pragma GCC unroll 8
  for (int g = 0; g < kGroups; ++g) {
    const Lanes v = a[0][g] + a[1][g];
    std::memcpy(sums + g * kSumLanes, &v, sizeof v);
  }
}

template <int kGroups>
inline __attribute__((always_inline)) void StridedBody(const double* w, std::size_t taps,
                                                       const double* x, std::size_t first,
                                                       std::size_t streams, std::size_t length,
                                                       std::size_t count, double* sums) {
  std::size_t j = 0;
  for (; j + kGroups * kSumLanes <= count; j += kGroups * kSumLanes)
    StridedBlock<kGroups>(w, taps, x + j, first, streams, length, sums + j);
  for (; j < count; j += kSumLanes)
    StridedBlock<1>(w, taps, x + j, first, streams, length, sums + j);
}

template <int kRows>
inline __attribute__((always_inline)) void RowBody(const double* w, const double* x, std::size_t n,
                                                   double* sums) {
  Lanes a[kRows][2] = {};
  for (std::size_t i = 0; i < n; i += 2 * kSumLanes) {
    Lanes x0, x1;
    Load(x0, x + i);
    Load(x1, x + i + kSumLanes);
#pragma GCC unroll 2
    for (int r = 0; r < kRows; ++r) {
      Lanes w0, w1;
      Load(w0, w + r * n + i);
      Load(w1, w + r * n + i + kSumLanes);
      a[r][0] += w0 * x0;
      a[r][1] += w1 * x1;
    }
  }
#pragma GCC unroll 2
  for (int r = 0; r < kRows; ++r) {
    double lanes[kSumLanes];
    const Lanes v = a[r][0] + a[r][1];
    std::memcpy(lanes, &v, sizeof lanes);
#pragma GCC unroll 8
    for (std::size_t half = kSumLanes / 2; half >= 1; half /= 2) {
#pragma GCC unroll 8
      for (std::size_t j = 0; j < half; ++j) lanes[j] += lanes[j + half];
    }
    sums[r] = lanes[0];
  }
}

void StridedBase(const double* w, std::size_t taps, const double* x, std::size_t first,
                 std::size_t streams, std::size_t length, std::size_t count, double* sums) {
  StridedBody<2>(w, taps, x, first, streams, length, count, sums);
}

void RowsBase(const double* w, std::size_t rows, const double* x, std::size_t n, double* sums) {
  if (rows == 2) {
    RowBody<2>(w, x, n, sums);
  } else {
    RowBody<1>(w, x, n, sums);
  }
}

// The wider entries are chosen at run time. Not on Windows: there GCC cannot align the stack for
// 32- and 64-byte vectors it spills, and the plain entries give the same counts anyway.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define CORVANE_WIDE_VECTORS 1

__attribute__((target("avx2"))) void StridedAvx2(const double* w, std::size_t taps, const double* x,
                                                 std::size_t first, std::size_t streams,
                                                 std::size_t length, std::size_t count,
                                                 double* sums) {
  StridedBody<2>(w, taps, x, first, streams, length, count, sums);
}

__attribute__((target("avx512f"))) void StridedAvx512(const double* w, std::size_t taps,
                                                      const double* x, std::size_t first,
                                                      std::size_t streams, std::size_t length,
                                                      std::size_t count, double* sums) {
  StridedBody<4>(w, taps, x, first, streams, length, count, sums);
}

__attribute__((target("avx2"))) void RowsAvx2(const double* w, std::size_t rows, const double* x,
                                              std::size_t n, double* sums) {
  if (rows == 2) {
    RowBody<2>(w, x, n, sums);
  } else {
    RowBody<1>(w, x, n, sums);
  }
}

__attribute__((target("avx512f"))) void RowsAvx512(const double* w, std::size_t rows,
                                                   const double* x, std::size_t n, double* sums) {
  if (rows == 2) {
    RowBody<2>(w, x, n, sums);
  } else {
    RowBody<1>(w, x, n, sums);
  }
}

template <typename F>
F Pick(F base, F avx2, F avx512) {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return avx512;
  if (__builtin_cpu_supports("avx2")) return avx2;
  return base;
}
#endif

}  // namespace

void StridedSums(const double* w, std::size_t taps, const double* x, std::size_t first,
                 std::size_t streams, std::size_t length, std::size_t count, double* sums) {
#ifdef CORVANE_WIDE_VECTORS
  static const auto strided = Pick(&StridedBase, &StridedAvx2, &StridedAvx512);
  strided(w, taps, x, first, streams, length, count, sums);
#else
  StridedBase(w, taps, x, first, streams, length, count, sums);
#endif
}

void RowSums(const double* w, std::size_t rows, const double* x, std::size_t n, double* sums) {
#ifdef CORVANE_WIDE_VECTORS
  static const auto row_sums = Pick(&RowsBase, &RowsAvx2, &RowsAvx512);
  row_sums(w, rows, x, n, sums);
#else
  RowsBase(w, rows, x, n, sums);
#endif
}

double SumErrorFactor(std::size_t n) {
  // With k roundings of unit roundoff u the relative error is at most k u / (1 - k u); two
  // more are slack.
  const double u = 0x1p-53;
  const double k = static_cast<double>(n) + 2;
  return k * u / (1 - k * u);
}

}  // namespace corvane::converter
