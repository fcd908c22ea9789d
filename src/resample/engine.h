// The engines that make a plan's outputs: the polyphase engine for rational steps of few
// streams, the grid engine for every other step.
#pragma once

#include <cstdint>
#include <span>

#include "resample/bounds.h"
#include "resample/plan.h"
#include "resample/weight_table.h"

namespace corvane::resample {

// One stretch of a conversion: what every engine reads, and the outputs it fills. Input sample
// n is in[n - in_first]; every sample outside `in` counts as silence, so `in` holds every sample
// of the input that the outputs out_first .. out_first + out.size() - 1 read.
struct Job {
  std::span<const std::int16_t> in;
  const Plan& plan;
  const WeightTable& table;  // the plan's rows, padded to the sum kernels' groups
  const Margins& margins;
  std::span<std::int16_t> out;  // outputs out_first .. out_first + out.size() - 1
  std::int64_t in_first = 0;    // the input sample in[0] is
  std::size_t out_first = 0;    // the output out[0] is

  // Where input sample n is in `in` (outside it when the result is negative or too large).
  std::int64_t Local(std::int64_t n) const { return n - in_first; }
  std::int16_t& Out(std::size_t k) const { return out[k - out_first]; }
  std::size_t out_end() const { return out_first + out.size(); }
};

// True when the polyphase engine takes the plan: exact phases, and a numerator P small enough
// that the input dealt into P streams stays small.
bool PolyphaseTakes(const Plan& plan);

// The outputs of a plan PolyphaseTakes: the outputs of one phase r (k = m * Q + r, for m = 0, 1,
// ...) all use the same weights, over windows P input samples apart: with the input dealt into
// P streams (stream s holding samples s, s + P, ...), each tap of the phase is one run of
// consecutive values of one stream, and the outputs of a phase are made side by side, a tap at a
// time.
void RunPolyphase(const Job& job);

// The outputs of any plan, each a sum over a window of its own: with the weights of its phase,
// or on a grid blended from the two rows around its fraction.
void RunGrid(const Job& job);

}  // namespace corvane::resample
