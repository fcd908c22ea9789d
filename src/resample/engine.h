// The engines that make a plan's outputs: the polyphase engine for rational steps of few
// streams, the grid engine for every other step.
#pragma once

#include <cstdint>
#include <span>

#include "resample/bounds.h"
#include "resample/plan.h"
#include "resample/weight_table.h"

namespace corvane::resample {

// One conversion under way: what every engine reads, and the output it fills.
struct Job {
  std::span<const std::int16_t> in;
  const Plan& plan;
  const WeightTable& table;  // the plan's rows, padded to the sum kernels' groups
  const Margins& margins;
  std::span<std::int16_t> out;  // plan.want counts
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
