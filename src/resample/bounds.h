// How far an estimated sum may be from the exact one, in counts: within that margin of a count
// that no value in it changes, the estimate settles the count.
//
// Each output is first estimated with sums made in another order, side by side in vectors, whose
// error is bounded: when every value within that bound (and the error of the exact sum) gives
// the same count, that count is the one the exact sum gives, and the exact sum is made only for
// the rare outputs within a hair of a half count. The bounds are relative to the sum of |w * x|
// over the rows an output uses, at most 32768 times the sum of |w|.
#pragma once

#include "resample/plan.h"
#include "resample/weight_table.h"

namespace corvane::resample {

// Beyond this float estimates would settle too few counts to be worth making.
inline constexpr double kMaxFloatMargin = 0.05;

struct Margins {
  double exact_error = 0;  // relative error of the products of an exact sum
  double widest = 0;       // the largest sum of |w| over the rows one output uses
  // The margin of an estimate in doubles; infinite when the plan makes every count from its
  // exact sum.
  double margin = 0;
};

// The margins of the plan's estimates with the table's weights.
Margins MarginsFor(const Plan& plan, const WeightTable& table);

// The margin of a float estimate whose window holds counts of at most `loudest`.
struct FloatMargin {
  double per_count = 0;
  double operator()(double loudest) const { return per_count * loudest + 1e-9; }
};

// For the sums of FloatStridedSums over plan.taps taps.
FloatMargin StridedFloatMargin(const Plan& plan, const Margins& margins);

// For the sums of FloatRowSumsMany over the table's float rows: on a grid the blend
// (1 - t) * s_lo + t * s_hi is within the larger of the two sums' bounds, and its own roundings
// in doubles are of the order of those of the exact sum.
FloatMargin RowFloatMargin(const WeightTable& table, const Margins& margins);

}  // namespace corvane::resample
