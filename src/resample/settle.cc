#include "resample/settle.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace corvane::resample {

double Apply(const double* x, std::span<const double> w) {
  double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  for (std::size_t i = 0; i < w.size(); i += 4) {
    a0 += w[i] * x[i];
    a1 += w[i + 1] * x[i + 1];
    a2 += w[i + 2] * x[i + 2];
    a3 += w[i + 3] * x[i + 3];
  }
  return (a0 + a1) + (a2 + a3);
}

double ApplyToCounts(const std::int16_t* x, std::span<const double> w) {
  double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  for (std::size_t i = 0; i < w.size(); i += 4) {
    a0 += w[i] * static_cast<double>(x[i]);
    a1 += w[i + 1] * static_cast<double>(x[i + 1]);
    a2 += w[i + 2] * static_cast<double>(x[i + 2]);
    a3 += w[i + 3] * static_cast<double>(x[i + 3]);
  }
  return (a0 + a1) + (a2 + a3);
}

double ApplyBlend(const double* x, const double* lo, const double* hi, double t, std::size_t taps) {
  double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  for (std::size_t i = 0; i < taps; i += 4) {
    a0 += (lo[i] + t * (hi[i] - lo[i])) * x[i];
    a1 += (lo[i + 1] + t * (hi[i + 1] - lo[i + 1])) * x[i + 1];
    a2 += (lo[i + 2] + t * (hi[i + 2] - lo[i + 2])) * x[i + 2];
    a3 += (lo[i + 3] + t * (hi[i + 3] - lo[i + 3])) * x[i + 3];
  }
  return (a0 + a1) + (a2 + a3);
}

namespace {

// The plain entries: two estimates at a time in the compiler's generic vectors, on every
// processor.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
struct Settling {
  Pair count, off;
};

Settling SettlePair(Pair x) {
  constexpr double kRound = 0x1.8p52;
  x = x < -40000.0 ? Pair{-40000.0, -40000.0} : x;
  x = x > 40000.0 ? Pair{40000.0, 40000.0} : x;
  const Pair nearest = (x + kRound) - kRound;
  Pair count = nearest < -32768.0 ? Pair{-32768.0, -32768.0} : nearest;
  count = count > 32767.0 ? Pair{32767.0, 32767.0} : count;
  return {count, x - nearest};
}

// put(settling, j, lanes) for the estimates v[j], two at a time.
template <typename Put>
void SettleAll(const double* v, std::size_t n, Put&& put) {
  std::size_t j = 0;
  for (; j + 2 <= n; j += 2) put(SettlePair(Pair{v[j], v[j + 1]}), j, 2);
  if (j < n) put(SettlePair(Pair{v[j], 0.0}), j, 1);
}

std::int16_t CountIn(const Settling& s, std::size_t l) {
  return static_cast<std::int16_t>(static_cast<std::int32_t>(s.count[l]));
}

bool Unsettled(const Settling& s, std::size_t l, double margin) {
  return !(0.5 - std::fabs(s.off[l]) > margin);
}

void ManyPlain(const double* v, std::size_t n, double margin, std::int16_t* counts,
               std::uint8_t* unsettled) {
  SettleAll(v, n, [&](const Settling& s, std::size_t j, std::size_t lanes) {
    for (std::size_t l = 0; l < lanes; ++l) {
      counts[j + l] = CountIn(s, l);
      unsettled[j + l] = Unsettled(s, l, margin) ? 1 : 0;
    }
  });
}

std::size_t IntoPlain(const double* v, std::size_t n, double margin, std::int16_t* out,
                      std::size_t stride, std::uint32_t* unsettled) {
  std::size_t left = 0;
  SettleAll(v, n, [&](const Settling& s, std::size_t j, std::size_t lanes) {
    for (std::size_t l = 0; l < lanes; ++l) {
      out[(j + l) * stride] = CountIn(s, l);
      unsettled[left] = static_cast<std::uint32_t>(j + l);
      left += Unsettled(s, l, margin) ? 1 : 0;
    }
  });
  return left;
}

#if defined(__x86_64__)
// Four estimates at a time, with the clamps as minimum and maximum (which keep the estimate when
// it is not a number, as the comparisons of the plain rule do): their counts in 32 bits, and a
// bit for each one that is unsettled. Every step is exact or one rounding of IEEE doubles, the
// same in every vector width.
struct Four {
  __m128i counts;
  unsigned unsettled;
};

inline __attribute__((always_inline)) __m128d ClampPair(__m128d x, double lo, double hi) {
  return _mm_min_pd(_mm_set1_pd(hi), _mm_max_pd(_mm_set1_pd(lo), x));
}

// Two estimates in vectors every x86-64 processor has: counts in the low two lanes.
inline __attribute__((always_inline)) __m128i SettlePairSse2(__m128d x, __m128d margin,
                                                             unsigned& unsettled) {
  const __m128d round = _mm_set1_pd(0x1.8p52);
  x = ClampPair(x, -40000.0, 40000.0);
  const __m128d nearest = _mm_sub_pd(_mm_add_pd(x, round), round);
  const __m128d off = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(x, nearest));
  unsettled = ~_mm_movemask_pd(_mm_cmpgt_pd(_mm_sub_pd(_mm_set1_pd(0.5), off), margin)) & 3u;
  return _mm_cvttpd_epi32(ClampPair(nearest, -32768.0, 32767.0));
}

inline __attribute__((always_inline)) Four SettleFourSse2(const double* v, __m128d margin) {
  unsigned u0 = 0, u1 = 0;
  const __m128i c0 = SettlePairSse2(_mm_loadu_pd(v), margin, u0);
  const __m128i c1 = SettlePairSse2(_mm_loadu_pd(v + 2), margin, u1);
  return {_mm_unpacklo_epi64(c0, c1), u0 | u1 << 2};
}

// For each set of unsettled bits: the lanes set, in order (the rest unused), how many, and a
// byte 1 for each.
struct LaneList {
  std::uint32_t lanes[4];
  std::uint32_t count;
  std::uint32_t bytes;
};
constexpr LaneList MakeLaneList(unsigned bits) {
  LaneList l{};
  for (unsigned lane = 0; lane < 4; ++lane) {
    if (bits >> lane & 1) {
      l.lanes[l.count++] = lane;
      l.bytes |= std::uint32_t{1} << (8 * lane);
    }
  }
  return l;
}
template <std::size_t... kBits>
constexpr std::array<LaneList, sizeof...(kBits)> MakeLaneLists(std::index_sequence<kBits...>) {
  return {MakeLaneList(kBits)...};
}
alignas(16) constexpr std::array<LaneList, 16> kLaneLists =
    MakeLaneLists(std::make_index_sequence<16>());

// The counts of four settled estimates, each the low 16 bits of its 32, side by side in the low
// 64 bits.
inline __attribute__((always_inline)) __m128i Counts16(__m128i counts) {
  const __m128i low = _mm_srai_epi32(_mm_slli_epi32(counts, 16), 16);
  return _mm_packs_epi32(low, low);
}

// The counts to out[j * stride], the unsettled listed: four at a time with `settle`, the last
// ones padded to four.
// The last `count` (< 4) estimates of v, settled as a group of four padded with zeros: their
// counts in counts[0 .. count - 1]; the result has bit l set when lane l is unsettled.
template <typename SettleFour>
inline __attribute__((always_inline)) unsigned SettleTail(SettleFour settle, const double* v,
                                                          std::size_t count, __m128d m,
                                                          std::int32_t (&counts)[4]) {
  double last[4] = {};
  std::copy(v, v + count, last);
  const Four f = settle(last, m);
  std::memcpy(counts, &f.counts, sizeof counts);
  return f.unsettled;
}

template <typename SettleFour>
inline __attribute__((always_inline)) std::size_t IntoBy(SettleFour settle, const double* v,
                                                         std::size_t n, double margin,
                                                         std::int16_t* out, std::size_t stride,
                                                         std::uint32_t* unsettled) {
  const __m128d m = _mm_set1_pd(margin);
  std::size_t left = 0, j = 0;
  const auto list = [&](const LaneList& l) {
    __m128i lanes;
    std::memcpy(&lanes, l.lanes, sizeof lanes);
    // Up to unsettled[j + 3], which lies below n.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(unsettled + left),
                     _mm_add_epi32(lanes, _mm_set1_epi32(static_cast<int>(j))));
    left += l.count;
  };
  if (stride == 1) {
    for (; j + 4 <= n; j += 4) {
      const Four f = settle(v + j, m);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), Counts16(f.counts));
      list(kLaneLists[f.unsettled]);
    }
  } else {
    for (; j + 4 <= n; j += 4) {
      const Four f = settle(v + j, m);
      std::int16_t* o = out + j * stride;
      o[0] = static_cast<std::int16_t>(_mm_extract_epi16(f.counts, 0));
      o[stride] = static_cast<std::int16_t>(_mm_extract_epi16(f.counts, 2));
      o[2 * stride] = static_cast<std::int16_t>(_mm_extract_epi16(f.counts, 4));
      o[3 * stride] = static_cast<std::int16_t>(_mm_extract_epi16(f.counts, 6));
      list(kLaneLists[f.unsettled]);
    }
  }
  if (j < n) {
    std::int32_t counts[4];
    const unsigned lanes = SettleTail(settle, v + j, n - j, m, counts);
    for (std::size_t l = 0; l < n - j; ++l) {
      out[(j + l) * stride] = static_cast<std::int16_t>(counts[l]);
      unsettled[left] = static_cast<std::uint32_t>(j + l);
      left += lanes >> l & 1;
    }
  }
  return left;
}

template <typename SettleFour>
inline __attribute__((always_inline)) void ManyBy(SettleFour settle, const double* v, std::size_t n,
                                                  double margin, std::int16_t* counts,
                                                  std::uint8_t* unsettled) {
  const __m128d m = _mm_set1_pd(margin);
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const Four f = settle(v + j, m);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(counts + j), Counts16(f.counts));
    std::memcpy(unsettled + j, &kLaneLists[f.unsettled].bytes, 4);
  }
  if (j < n) {
    std::int32_t c[4];
    const unsigned lanes = SettleTail(settle, v + j, n - j, m, c);
    for (std::size_t l = 0; l < n - j; ++l) {
      counts[j + l] = static_cast<std::int16_t>(c[l]);
      unsettled[j + l] = lanes >> l & 1;
    }
  }
}

std::size_t IntoSse2(const double* v, std::size_t n, double margin, std::int16_t* out,
                     std::size_t stride, std::uint32_t* unsettled) {
  return IntoBy(SettleFourSse2, v, n, margin, out, stride, unsettled);
}

void ManySse2(const double* v, std::size_t n, double margin, std::int16_t* counts,
              std::uint8_t* unsettled) {
  ManyBy(SettleFourSse2, v, n, margin, counts, unsettled);
}

// The four in one vector of processors with AVX2, chosen at run time. Not on Windows: there GCC
// cannot align the stack for 32-byte vectors it spills (see sum_kernels.cc).
#if defined(__GNUC__) && !defined(_WIN32)
#define CORVANE_SETTLE_AVX2 1

__attribute__((target("avx2"))) inline __attribute__((always_inline)) Four SettleFourAvx2(
    const double* v, __m128d margin) {
  const __m256d round = _mm256_set1_pd(0x1.8p52);
  __m256d x = _mm256_loadu_pd(v);
  x = _mm256_min_pd(_mm256_set1_pd(40000.0), _mm256_max_pd(_mm256_set1_pd(-40000.0), x));
  const __m256d nearest = _mm256_sub_pd(_mm256_add_pd(x, round), round);
  const __m256d off = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(x, nearest));
  const __m256d settled = _mm256_cmp_pd(_mm256_sub_pd(_mm256_set1_pd(0.5), off),
                                        _mm256_broadcastsd_pd(margin), _CMP_GT_OQ);
  const __m256d count =
      _mm256_min_pd(_mm256_set1_pd(32767.0), _mm256_max_pd(_mm256_set1_pd(-32768.0), nearest));
  return {_mm256_cvttpd_epi32(count), ~static_cast<unsigned>(_mm256_movemask_pd(settled)) & 15u};
}

__attribute__((target("avx2"))) std::size_t IntoAvx2(const double* v, std::size_t n, double margin,
                                                     std::int16_t* out, std::size_t stride,
                                                     std::uint32_t* unsettled) {
  return IntoBy(SettleFourAvx2, v, n, margin, out, stride, unsettled);
}

__attribute__((target("avx2"))) void ManyAvx2(const double* v, std::size_t n, double margin,
                                              std::int16_t* counts, std::uint8_t* unsettled) {
  ManyBy(SettleFourAvx2, v, n, margin, counts, unsettled);
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

#endif

}  // namespace

std::span<const SettleEntry> SettleEntries() {
  static const std::vector<SettleEntry> entries = [] {
    std::vector<SettleEntry> e = {{"plain", &IntoPlain, &ManyPlain}};
#if defined(__x86_64__)
    e.push_back({"sse2", &IntoSse2, &ManySse2});
#ifdef CORVANE_SETTLE_AVX2
    if (HasAvx2()) e.push_back({"avx2", &IntoAvx2, &ManyAvx2});
#endif
#endif
    return e;
  }();
  return entries;
}

void SettleMany(const double* v, std::size_t n, double margin, std::int16_t* counts,
                std::uint8_t* unsettled) {
  static const auto entry = SettleEntries().back().many;
  entry(v, n, margin, counts, unsettled);
}

std::size_t SettleInto(const double* v, std::size_t n, double margin, std::int16_t* out,
                       std::size_t stride, std::uint32_t* unsettled) {
  static const auto entry = SettleEntries().back().into;
  return entry(v, n, margin, out, stride, unsettled);
}

std::int16_t CountOf(double v, double margin, const WeightTable& table, bool blend, const double* x,
                     std::size_t row, double t) {
  if (const int count = Settled(v, margin); count != kUnsettled) {
    return static_cast<std::int16_t>(count);
  }
  if (!blend) return ToCount(Apply(x, {table.Row(row), table.taps}));
  return ToCount(ApplyBlend(x, table.Row(row), table.Row(row + 1), t, table.taps));
}

}  // namespace corvane::resample
