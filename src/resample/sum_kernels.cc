// The entries of the sum kernels for each vector width, and the choice among them at run time.
#include "resample/sum_kernels.h"

#include <cstdint>

#include "resample/sum_loops.h"

namespace corvane::resample {

namespace {

using sum_loops::FloatStridedBody;
using sum_loops::kFloatBlock;
using sum_loops::Many;
using sum_loops::Rows;
using sum_loops::StridedBody;

void FloatStridedBase(const float* w, std::size_t taps, const float* x, std::size_t first,
                      std::size_t streams, std::size_t length, std::size_t count, double* sums) {
  FloatStridedBody<4, 1>(w, taps, x, first, streams, length, count, sums);
}

void StridedBase(const double* w, std::size_t taps, const double* x, std::size_t first,
                 std::size_t streams, std::size_t length, std::size_t count, double* sums) {
  StridedBody<2, 1>(w, taps, x, first, streams, length, count, sums);
}

void RowsBase(const double* w, std::size_t rows, const double* x, std::size_t n, double* sums) {
  Rows<2>(w, rows, x, n, sums);
}

double CountsBase(const double* w, const std::int16_t* x, std::size_t n) {
  return sum_loops::CountsDot<2>(w, x, n);
}

void ManyBase(const float* table, std::size_t stride, std::size_t n, std::size_t rows,
              const std::uint32_t* row_of, const float* x, const std::uint32_t* starts,
              std::size_t count, float* lo, float* hi) {
  Many<4, 4>(table, stride, n, rows, row_of, x, starts, count, lo, hi);
}

// The wider entries are chosen at run time. Not on Windows: there GCC cannot align the stack for
// 32- and 64-byte vectors it spills, and the plain entries give the same counts anyway.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define CORVANE_WIDE_VECTORS 1

__attribute__((target("avx2,fma"))) void StridedAvx2(const double* w, std::size_t taps,
                                                     const double* x, std::size_t first,
                                                     std::size_t streams, std::size_t length,
                                                     std::size_t count, double* sums) {
  StridedBody<4, 2>(w, taps, x, first, streams, length, count, sums);
}

__attribute__((target("avx512f"))) void StridedAvx512(const double* w, std::size_t taps,
                                                      const double* x, std::size_t first,
                                                      std::size_t streams, std::size_t length,
                                                      std::size_t count, double* sums) {
  StridedBody<8, 4>(w, taps, x, first, streams, length, count, sums);
}

__attribute__((target("avx2,fma"))) void FloatStridedAvx2(const float* w, std::size_t taps,
                                                          const float* x, std::size_t first,
                                                          std::size_t streams, std::size_t length,
                                                          std::size_t count, double* sums) {
  FloatStridedBody<8, 2>(w, taps, x, first, streams, length, count, sums);
}

__attribute__((target("avx512f"))) void FloatStridedAvx512(const float* w, std::size_t taps,
                                                           const float* x, std::size_t first,
                                                           std::size_t streams, std::size_t length,
                                                           std::size_t count, double* sums) {
  FloatStridedBody<16, 4>(w, taps, x, first, streams, length, count, sums);
}

__attribute__((target("avx2,fma"))) void RowsAvx2(const double* w, std::size_t rows,
                                                  const double* x, std::size_t n, double* sums) {
  Rows<4>(w, rows, x, n, sums);
}

__attribute__((target("avx512f"))) void RowsAvx512(const double* w, std::size_t rows,
                                                   const double* x, std::size_t n, double* sums) {
  Rows<8>(w, rows, x, n, sums);
}

__attribute__((target("avx2,fma"))) double CountsAvx2(const double* w, const std::int16_t* x,
                                                      std::size_t n) {
  return sum_loops::CountsDot<4>(w, x, n);
}

__attribute__((target("avx512f"))) double CountsAvx512(const double* w, const std::int16_t* x,
                                                       std::size_t n) {
  return sum_loops::CountsDot<8>(w, x, n);
}

__attribute__((target("avx2,fma"))) void ManyAvx2(const float* table, std::size_t stride,
                                                  std::size_t n, std::size_t rows,
                                                  const std::uint32_t* row_of, const float* x,
                                                  const std::uint32_t* starts, std::size_t count,
                                                  float* lo, float* hi) {
  Many<8, 4>(table, stride, n, rows, row_of, x, starts, count, lo, hi);
}

__attribute__((target("avx512f"))) void ManyAvx512(const float* table, std::size_t stride,
                                                   std::size_t n, std::size_t rows,
                                                   const std::uint32_t* row_of, const float* x,
                                                   const std::uint32_t* starts, std::size_t count,
                                                   float* lo, float* hi) {
  Many<16, 8>(table, stride, n, rows, row_of, x, starts, count, lo, hi);
}

// 0 for the plain entries, 1 for AVX2, 2 for AVX-512.
int Widest() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return 2;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return 1;
  return 0;
}

template <typename F>
F Pick(F base, F avx2, F avx512) {
  static const int widest = Widest();
  return widest == 2 ? avx512 : widest == 1 ? avx2 : base;
}
#endif

}  // namespace

// `entry`: the one of the three the processor takes.
#ifdef CORVANE_WIDE_VECTORS
#define CORVANE_ENTRY(base, avx2, avx512) static const auto entry = Pick(&base, &avx2, &avx512)
#else
#define CORVANE_ENTRY(base, avx2, avx512) constexpr auto entry = &base
#endif

void StridedSums(const double* w, std::size_t taps, const double* x, std::size_t first,
                 std::size_t streams, std::size_t length, std::size_t count, double* sums) {
  CORVANE_ENTRY(StridedBase, StridedAvx2, StridedAvx512);
  entry(w, taps, x, first, streams, length, count, sums);
}

void RowSums(const double* w, std::size_t rows, const double* x, std::size_t n, double* sums) {
  CORVANE_ENTRY(RowsBase, RowsAvx2, RowsAvx512);
  entry(w, rows, x, n, sums);
}

double CountsSum(const double* w, const std::int16_t* x, std::size_t n) {
  CORVANE_ENTRY(CountsBase, CountsAvx2, CountsAvx512);
  return entry(w, x, n);
}

void FloatStridedSums(const float* w, std::size_t taps, const float* x, std::size_t first,
                      std::size_t streams, std::size_t length, std::size_t count, double* sums) {
  CORVANE_ENTRY(FloatStridedBase, FloatStridedAvx2, FloatStridedAvx512);
  entry(w, taps, x, first, streams, length, count, sums);
}

std::size_t FloatStridedGroup() {
  // The groups of kFloatSumLanes each entry above takes at once.
#ifdef CORVANE_WIDE_VECTORS
  static const std::size_t groups = Pick<std::size_t>(1, 2, 4);
#else
  constexpr std::size_t groups = 1;
#endif
  return groups * kFloatSumLanes;
}

double FloatStridedSumErrorFactor(std::size_t taps) {
  // In floats each product passes through the rounding of its weight, its own, at most
  // kFloatBlock / 2 - 1 additions in its running sum and the one of the two running sums; then
  // each block's sum through taps / kFloatBlock + 1 additions in doubles. One rounding more in
  // floats is slack.
  const auto gamma = [](double k, double u) { return k * u / (1 - k * u); };
  const double blocks = static_cast<double>((taps + kFloatBlock - 1) / kFloatBlock);
  return gamma(kFloatBlock / 2 + 3, 0x1p-24) + gamma(blocks + 1, 0x1p-53) * 1.01;
}

void FloatRowSumsMany(const float* table, std::size_t stride, std::size_t n, std::size_t rows,
                      const std::uint32_t* row_of, const float* x, const std::uint32_t* starts,
                      std::size_t count, float* lo, float* hi) {
  CORVANE_ENTRY(ManyBase, ManyAvx2, ManyAvx512);
  entry(table, stride, n, rows, row_of, x, starts, count, lo, hi);
}

double FloatRowSumErrorFactor(std::size_t n) {
#ifdef CORVANE_WIDE_VECTORS
  static const int width = Pick(4, 8, 16);
#else
  constexpr int width = 4;
#endif
  // Each lane of a row's running sum adds n / width products; then the lanes are added in
  // log2(width) rounds. Each product also passes through the rounding of its weight to a float
  // and its own.
  int rounds = 0;
  for (int w = width; w > 1; w /= 2) ++rounds;
  const double u = 0x1p-24;
  const double k = static_cast<double>(n / static_cast<std::size_t>(width)) + rounds + 2;
  return k * u / (1 - k * u);
}

double SumErrorFactor(std::size_t n) {
  // With k roundings of unit roundoff u the relative error is at most k u / (1 - k u); two
  // more are slack.
  const double u = 0x1p-53;
  const double k = static_cast<double>(n) + 2;
  return k * u / (1 - k * u);
}

}  // namespace corvane::resample
