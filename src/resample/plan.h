// What a conversion makes, decided from the rates and the input's length before any sum: the
// outputs, the kernel's band and taps, where each output falls on the input, and how its weights
// are had.
#pragma once

#include <cstddef>

#include "resample/stepper.h"
#include "util/error.h"

namespace corvane::resample {

struct Plan {
  std::size_t want = 0;  // outputs to make
  double step = 0;       // input samples per output sample
  // The band kept, as a share of the input's Nyquist frequency: that of the lower of the two
  // rates, so that nothing above its Nyquist frequency folds back into the output.
  double cutoff = 0;
  // Taps j = 1 - half .. half around the input sample at or before each output; half is even so
  // that the taps come in fours.
  std::size_t half = 0;
  std::size_t taps = 0;  // 2 * half
  Stepper stepper;       // set when want > 0
  // True when the step is a ratio p/q with few phases: the weights of each of the q phases are
  // made once and used as they are. Else the weights are made on a grid of fractions, fine
  // enough that the kernel moves by about 1/8192 of a zero crossing from one to the next, and
  // each output blends the two around its fraction.
  bool exact = false;
  std::size_t grid = 0;     // the phases q, or the fractions of the grid
  std::size_t rows = 0;     // rows of weights: phases 0 .. q-1, or the grid and the fraction 1
  bool estimate = true;     // counts may be taken from estimates where their bounds settle them
  std::size_t threads = 1;  // threads the outputs are spread over
};

// The threads worth spreading `outputs` outputs of `taps` taps over: 1 below the work where
// starting threads pays.
std::size_t ThreadsFor(std::size_t outputs, std::size_t taps);

// The plan for `in_count` samples at `in_rate` to `out_rate`, keeping at most `max_out` outputs;
// the error names the rates when they cannot be converted.
Result<Plan> MakePlan(std::size_t in_count, double in_rate, double out_rate, std::size_t max_out,
                      bool estimate);

}  // namespace corvane::resample
