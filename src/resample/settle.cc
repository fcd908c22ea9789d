#include "resample/settle.h"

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

// Two estimates at a time, in vectors every x86-64 processor has, with the clamps as selects:
// their counts, and how far each is from them.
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

}  // namespace

void SettleMany(const double* v, std::size_t n, double margin, std::int16_t* counts,
                std::uint8_t* unsettled) {
  SettleAll(v, n, [&](const Settling& s, std::size_t j, std::size_t lanes) {
    for (std::size_t l = 0; l < lanes; ++l) {
      counts[j + l] = CountIn(s, l);
      unsettled[j + l] = Unsettled(s, l, margin) ? 1 : 0;
    }
  });
}

std::size_t SettleInto(const double* v, std::size_t n, double margin, std::int16_t* out,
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

std::int16_t CountOf(double v, double margin, const WeightTable& table, bool blend, const double* x,
                     std::size_t row, double t) {
  if (const int count = Settled(v, margin); count != kUnsettled) {
    return static_cast<std::int16_t>(count);
  }
  if (!blend) return ToCount(Apply(x, {table.Row(row), table.taps}));
  return ToCount(ApplyBlend(x, table.Row(row), table.Row(row + 1), t, table.taps));
}

}  // namespace corvane::resample
