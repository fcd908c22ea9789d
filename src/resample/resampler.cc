#include "resample/resampler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "resample/engine.h"
#include "resample/sum_kernels.h"

namespace corvane {

Result<Resampler> Resampler::Make(double in_rate, double out_rate, std::size_t total_in,
                                  std::size_t max_out) {
  return Start(in_rate, out_rate, total_in, max_out, true);
}

Result<Resampler> Resampler::Start(double in_rate, double out_rate, std::size_t total_in,
                                   std::size_t max_out, bool estimate) {
  auto plan = resample::MakePlan(total_in, in_rate, out_rate, max_out, estimate);
  if (!plan) return Fail(plan.error());
  Resampler r;
  r.plan_ = *plan;
  r.total_in_ = total_in;
  if (r.plan_.want == 0) return r;
  // The plan's weights, each row padded with zeros to whole groups of the sum kernels, with
  // float rows for the estimates when the plan makes them.
  r.table_ = resample::WeightsFor(r.plan_.cutoff, r.plan_.taps, r.plan_.rows, r.plan_.grid,
                                  2 * resample::kSumLanes,
                                  r.plan_.estimate ? resample::kFloatSumLanes : 1);
  r.margins_ = resample::MarginsFor(r.plan_, *r.table_);
  return r;
}

std::int64_t Resampler::FirstRead(std::size_t k) const {
  return LastRead(k) + 1 - static_cast<std::int64_t>(plan_.taps);
}

std::int64_t Resampler::LastRead(std::size_t k) const {
  std::int64_t n0 = 0;
  double frac = 0;
  std::uint64_t phase = 0;
  plan_.stepper.At(k, n0, frac, phase);
  return n0 + static_cast<std::int64_t>(plan_.half);
}

std::size_t Resampler::ReadyBefore(std::int64_t end) const {
  if (end >= static_cast<std::int64_t>(total_in_)) return plan_.want;
  // A guess from the step, then on to the first output that reads sample end or later.
  const double guess =
      std::floor(static_cast<double>(end - static_cast<std::int64_t>(plan_.half)) / plan_.step);
  std::size_t k = guess > static_cast<double>(next_)
                      ? std::min(plan_.want, static_cast<std::size_t>(guess))
                      : next_;
  while (k > next_ && LastRead(k - 1) >= end) --k;
  while (k < plan_.want && LastRead(k) < end) ++k;
  return k;
}

void Resampler::Give(std::span<const std::int16_t> in, std::int64_t first, std::size_t to,
                     std::vector<std::int16_t>* out) {
  if (to <= next_) return;
  const std::size_t n = to - next_;
  const std::size_t at = out->size();
  out->resize(at + n);
  resample::Plan plan = plan_;
  plan.threads = std::min(plan_.threads, resample::ThreadsFor(n, plan_.taps));
  const resample::Job job{in,    plan, *table_, margins_, std::span(out->data() + at, n),
                          first, next_};
  // Both engines give the counts of the exact sums; the polyphase engine makes every phase of
  // at least 16 groups of outputs at once, which pays only for that many outputs.
  if (resample::PolyphaseTakes(plan) && n >= 16 * plan.stepper.denominator()) {
    resample::RunPolyphase(job);
  } else {
    resample::RunGrid(job);
  }
  next_ = to;
}

Result<void> Resampler::Push(std::span<const std::int16_t> block, std::vector<std::int16_t>* out) {
  if (block.size() > total_in_ - fed_)
    return Fail("the input holds more than the " + std::to_string(total_in_) +
                " samples it was declared to hold: " + std::to_string(fed_ + block.size()) +
                " given");
  const auto start = static_cast<std::int64_t>(fed_);
  fed_ += block.size();
  if (next_ >= plan_.want) {
    kept_.clear();
    dead_ = 0;
    kept_first_ = static_cast<std::int64_t>(fed_);
    return {};
  }
  // The outputs that read the kept samples and the block's first (at most a kernel's support
  // of them), from the kept samples with those appended; then the rest, which read the block
  // alone, from the block as it is.
  const std::size_t head = std::min(block.size(), plan_.taps);
  kept_.insert(kept_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(head));
  Give(Live(), kept_first_, ReadyBefore(start + static_cast<std::int64_t>(head)), out);
  if (head < block.size()) Give(block, start, ReadyBefore(static_cast<std::int64_t>(fed_)), out);

  // Keep what the next output reads of what was given.
  const auto fed = static_cast<std::int64_t>(fed_);
  const std::int64_t keep =
      next_ < plan_.want ? std::clamp<std::int64_t>(FirstRead(next_), kept_first_, fed) : fed;
  if (keep >= start) {
    kept_.assign(block.begin() + (keep - start), block.end());
    dead_ = 0;
  } else {
    dead_ += static_cast<std::size_t>(keep - kept_first_);
    kept_.insert(kept_.end(), block.begin() + static_cast<std::ptrdiff_t>(head), block.end());
    if (dead_ >= kept_.size() - dead_) {
      kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(dead_));
      dead_ = 0;
    }
  }
  kept_first_ = keep;
  return {};
}

std::size_t Resampler::InputFrom(std::size_t first) const {
  if (first >= plan_.want) return InputBefore(plan_.want);
  return static_cast<std::size_t>(
      std::clamp<std::int64_t>(FirstRead(first), 0, static_cast<std::int64_t>(total_in_)));
}

std::size_t Resampler::InputBefore(std::size_t end) const {
  end = std::min(end, plan_.want);
  if (end == 0) return 0;
  return static_cast<std::size_t>(
      std::clamp<std::int64_t>(LastRead(end - 1) + 1, 0, static_cast<std::int64_t>(total_in_)));
}

Result<void> Resampler::SkipTo(std::size_t first) {
  if (fed_ > 0 || next_ > 0)
    return Fail("the outputs cannot be skipped after " + std::to_string(fed_) +
                " input samples were pushed");
  fed_ = InputFrom(first);
  next_ = std::min(first, plan_.want);
  kept_first_ = static_cast<std::int64_t>(fed_);
  return {};
}

Result<void> Resampler::Finish(std::vector<std::int16_t>* out) {
  if (fed_ < total_in_)
    return Fail("the input ended after " + std::to_string(fed_) + " of the " +
                std::to_string(total_in_) + " samples it was declared to hold");
  if (next_ < plan_.want) Give(Live(), kept_first_, plan_.want, out);
  return {};
}

}  // namespace corvane
