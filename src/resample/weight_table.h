// The weights of the resampler, a row of taps for each fraction of an input sample it uses,
// kept in doubles for the sums that decide counts and in floats for quick estimates.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace corvane::resample {

struct WeightTable {
  WeightTable() = default;
  WeightTable(const WeightTable&) = delete;  // the row pointers point into its own storage
  WeightTable& operator=(const WeightTable&) = delete;

  std::size_t taps = 0;            // weights in a row
  std::size_t padded = 0;          // doubles a row takes: taps, padded with zeros
  std::size_t float_padded = 0;    // floats a row takes: taps, padded with zeros
  double* weights = nullptr;       // row r at r * padded
  float* float_weights = nullptr;  // row r at r * float_padded: the doubles, rounded
  std::vector<double> magnitude;   // per row, the sum of |weight|

  const double* Row(std::size_t r) const { return weights + r * padded; }
  const float* FloatRow(std::size_t r) const { return float_weights + r * float_padded; }

  // Where the rows are kept: each table starts on a 64-byte boundary, so that rows padded to
  // whole vectors are read a cache line at a time.
  std::unique_ptr<double[]> storage;
  std::unique_ptr<float[]> float_storage;
};

// The table of `rows` rows of `taps` weights (an even number), row r for the fraction
// r / grid: the kernel at cutoff `cutoff` at taps j = 1 - taps / 2 .. taps / 2 around the input
// sample before that fraction, scaled to sum to one. Rows are padded to multiples of `group`
// doubles and `float_group` floats.
//
// A table is the same whenever it is asked for with the same arguments, so the few asked for
// last are kept and shared (a batch of recordings converts its channels at a handful of rates):
// the result may be one made earlier, by any thread.
std::shared_ptr<const WeightTable> WeightsFor(double cutoff, std::size_t taps, std::size_t rows,
                                              std::size_t grid, std::size_t group,
                                              std::size_t float_group);

}  // namespace corvane::resample
