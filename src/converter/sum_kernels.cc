#include "converter/sum_kernels.h"

#include <cstring>

namespace corvane::converter {

namespace {

// kWidth doubles, the width of the vectors the target processor has: the code below is made
// once for each width (2, 4 or 8).
template <int kWidth>
struct VecOf {
  typedef double Type __attribute__((vector_size(8 * kWidth)));
};
template <int kWidth>
using Vec = typename VecOf<kWidth>::Type;

template <typename V>
inline __attribute__((always_inline)) void Load(V& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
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
#pragma GCC unroll 16
      for (int g = 0; g < kVecs; ++g) {
        Vec<kWidth> v;
        Load(v, p + g * kWidth);
        a[h][g] += wi * v;
      }
      advance();
    }
  }
  if (i < taps) {
    const double wi = w[i];
#pragma GCC unroll 16
    for (int g = 0; g < kVecs; ++g) {
      Vec<kWidth> v;
      Load(v, p + g * kWidth);
      a[0][g] += wi * v;
    }
  }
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
  for (int r = 0; r < kRows; ++r) {
    double lanes[kWidth];
    const Vec<kWidth> v = a[r][0] + a[r][1];
    std::memcpy(lanes, &v, sizeof lanes);
#pragma GCC unroll 8
    for (int half = kWidth / 2; half >= 1; half /= 2) {
#pragma GCC unroll 8
      for (int j = 0; j < half; ++j) lanes[j] += lanes[j + half];
    }
    sums[r] = lanes[0];
  }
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

void StridedBase(const double* w, std::size_t taps, const double* x, std::size_t first,
                 std::size_t streams, std::size_t length, std::size_t count, double* sums) {
  StridedBody<2, 1>(w, taps, x, first, streams, length, count, sums);
}

void RowsBase(const double* w, std::size_t rows, const double* x, std::size_t n, double* sums) {
  Rows<2>(w, rows, x, n, sums);
}

// The wider entries are chosen at run time. Not on Windows: there GCC cannot align the stack for
// 32- and 64-byte vectors it spills, and the plain entries give the same counts anyway.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define CORVANE_WIDE_VECTORS 1

__attribute__((target("avx2"))) void StridedAvx2(const double* w, std::size_t taps, const double* x,
                                                 std::size_t first, std::size_t streams,
                                                 std::size_t length, std::size_t count,
                                                 double* sums) {
  StridedBody<4, 2>(w, taps, x, first, streams, length, count, sums);
}

__attribute__((target("avx512f"))) void StridedAvx512(const double* w, std::size_t taps,
                                                      const double* x, std::size_t first,
                                                      std::size_t streams, std::size_t length,
                                                      std::size_t count, double* sums) {
  StridedBody<8, 4>(w, taps, x, first, streams, length, count, sums);
}

__attribute__((target("avx2"))) void RowsAvx2(const double* w, std::size_t rows, const double* x,
                                              std::size_t n, double* sums) {
  Rows<4>(w, rows, x, n, sums);
}

__attribute__((target("avx512f"))) void RowsAvx512(const double* w, std::size_t rows,
                                                   const double* x, std::size_t n, double* sums) {
  Rows<8>(w, rows, x, n, sums);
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
