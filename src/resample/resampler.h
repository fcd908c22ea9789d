// The resampler of resample.h fed a block at a time: it keeps only the stretch of input the
// outputs still to come read (the kernel's support), so that its memory does not grow with the
// signal, and its outputs, concatenated, are those Resample gives for the whole input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "resample/bounds.h"
#include "resample/plan.h"
#include "resample/weight_table.h"
#include "util/error.h"

namespace corvane {

namespace resample {
Result<std::vector<std::int16_t>> ResampleExactly(std::span<const std::int16_t> in, double in_rate,
                                                  double out_rate);
}  // namespace resample

class Resampler {
 public:
  // Converts `total_in` samples (the input's whole length, known beforehand, such as from a
  // file's header) at `in_rate` to `out_rate`, giving ResampledCount(total_in, ...) outputs or
  // at most `max_out` of them, as Resample. The error names the rates that cannot be converted.
  static Result<Resampler> Make(double in_rate, double out_rate, std::size_t total_in,
                                std::size_t max_out = SIZE_MAX);

  // Takes the next `block` of input (any size, empty too) and appends to *out every output
  // that the input given so far settles. The error says by how much the input would pass
  // `total_in`; nothing of the block is taken then.
  Result<void> Push(std::span<const std::int16_t> block, std::vector<std::int16_t>* out);

  // Appends the outputs not given yet. The error says how much of the input is missing when
  // fewer than `total_in` samples were pushed.
  Result<void> Finish(std::vector<std::int16_t>* out);

  // The stretch of input outputs `first` .. `end` - 1 read, within the input: samples
  // InputFrom(first) .. InputBefore(end) - 1. Outside it the outputs read silence or nothing.
  std::size_t InputFrom(std::size_t first) const;
  std::size_t InputBefore(std::size_t end) const;

  // Gives no outputs before `first`: the input pushed from then on starts at sample
  // InputFrom(first), and the outputs that follow are those of the whole input. Once input
  // samples up to InputBefore(total_out()) are pushed every output is given, without Finish.
  // Fails when input was pushed already.
  Result<void> SkipTo(std::size_t first);

  // The outputs the whole input gives, and those given so far.
  std::size_t total_out() const { return plan_.want; }
  std::size_t given() const { return next_; }
  // The input samples kept for the outputs still to come: fewer than a kernel's support.
  std::size_t kept() const { return kept_.size() - dead_; }

 private:
  friend Result<std::vector<std::int16_t>> resample::ResampleExactly(
      std::span<const std::int16_t> in, double in_rate, double out_rate);
  static Result<Resampler> Start(double in_rate, double out_rate, std::size_t total_in,
                                 std::size_t max_out, bool estimate);
  Resampler() = default;

  // The input samples output k reads: first .. last.
  std::int64_t FirstRead(std::size_t k) const;
  std::int64_t LastRead(std::size_t k) const;
  // The outputs from next_ on that the input up to sample end - 1 settles: the end of them.
  std::size_t ReadyBefore(std::int64_t end) const;
  // Appends outputs next_ .. to - 1 to *out from `in`, which holds input samples from `first`.
  void Give(std::span<const std::int16_t> in, std::int64_t first, std::size_t to,
            std::vector<std::int16_t>* out);

  resample::Plan plan_;
  std::shared_ptr<const resample::WeightTable> table_;
  resample::Margins margins_;
  std::size_t total_in_ = 0;
  std::size_t fed_ = 0;   // input samples pushed
  std::size_t next_ = 0;  // the next output to give
  // Input samples kept_first_ .. fed_ - 1 (from the first the next output reads) in kept_ from
  // dead_ on; the dead samples before them are dropped once they are as many as the live ones.
  std::vector<std::int16_t> kept_;
  std::size_t dead_ = 0;
  std::int64_t kept_first_ = 0;

  std::span<const std::int16_t> Live() const { return std::span(kept_).subspan(dead_); }
};

}  // namespace corvane
