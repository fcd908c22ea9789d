#include "resample/bounds.h"

#include <algorithm>
#include <limits>

#include "resample/sum_kernels.h"

namespace corvane::resample {

namespace {

constexpr double kUnitRoundoff = 0x1p-53;

}  // namespace

Margins MarginsFor(const Plan& plan, const WeightTable& table) {
  // Each estimated sum is within g; on a grid the blend s_lo + t * (s_hi - s_lo) takes the first
  // twice and adds three roundings. Each product of the exact sum passes through taps / 4 + 2
  // roundings of its own, and on a grid three more for its blended weight. The factor 1.01
  // covers the roundings of the magnitudes summed; the absolute part, weights too small for any
  // of this.
  const double u = kUnitRoundoff;
  const double g = SumErrorFactor(table.padded);
  const double estimate_error = plan.exact ? g : 2 * g + 8 * u;
  Margins m;
  m.exact_error = (static_cast<double>(plan.taps) / 4 + 16) * u;
  for (std::size_t r = 0; r < plan.grid; ++r) {
    m.widest = std::max(m.widest, table.magnitude[r] + (plan.exact ? 0 : table.magnitude[r + 1]));
  }
  m.margin = plan.estimate ? (estimate_error + m.exact_error) * 1.01 * m.widest * 32768 + 1e-9
                           : std::numeric_limits<double>::infinity();
  return m;
}

FloatMargin StridedFloatMargin(const Plan& plan, const Margins& margins) {
  return {(FloatStridedSumErrorFactor(plan.taps) + margins.exact_error) * 1.01 * margins.widest};
}

FloatMargin RowFloatMargin(const WeightTable& table, const Margins& margins) {
  double largest_row = 0;
  for (const double m : table.magnitude) largest_row = std::max(largest_row, m);
  return {(FloatRowSumErrorFactor(table.float_padded) * largest_row +
           (8 * kUnitRoundoff + margins.exact_error) * margins.widest) *
          1.01};
}

}  // namespace corvane::resample
