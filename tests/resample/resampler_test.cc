#include "resample/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "resample/engine.h"
#include "resample/plan.h"
#include "resample/resample.h"

namespace corvane {
namespace {

// Quiet noise, a rhythm and loud stretches past full scale: the engines take their float and
// their double estimates and the exact sums, so that a sum made over the wrong samples shows.
std::vector<std::int16_t> Signal(std::size_t count) {
  std::vector<std::int16_t> v(count);
  std::uint32_t state = 4242;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const int noise = static_cast<int>(state >> 20) - 2048;
    const int wave = (i / 23) % 2 ? 1500 : -1500;
    v[i] = static_cast<std::int16_t>((i / 1500) % 3 == 1 ? (noise % 2 ? 32767 : -32768)
                                                         : wave + noise / 8);
  }
  return v;
}

// The outputs of `in` pushed in blocks of the sizes `sizes` gives, one after the other, then
// Finish.
std::vector<std::int16_t> Streamed(const std::vector<std::int16_t>& in, double in_rate,
                                   double out_rate, const std::function<std::size_t()>& sizes,
                                   std::size_t max_out = SIZE_MAX) {
  auto r = Resampler::Make(in_rate, out_rate, in.size(), max_out);
  EXPECT_TRUE(r);
  if (!r) return {};
  std::vector<std::int16_t> out;
  for (std::size_t at = 0; at < in.size();) {
    const std::size_t n = std::min(sizes(), in.size() - at);
    EXPECT_TRUE(r->Push(std::span(in).subspan(at, n), &out));
    at += n;
  }
  EXPECT_TRUE(r->Finish(&out));
  EXPECT_EQ(r->given(), out.size());
  return out;
}

struct Rates {
  double in, out;
};

// Every kind of step: one phase, a few, many; the polyphase and the grid engines; down and up;
// kernels of 140 taps and of thousands.
const Rates kRates[] = {{128, 256},   {200, 256},     {250, 256},    {256, 256},
                        {500, 256},   {512, 256},     {1000, 256},   {1024, 256},
                        {333.3, 256}, {1e5 / 3, 256}, {256.01, 256}, {268.08257310632, 256},
                        {256, 1000},  {256, 333.3}};

// Concatenated, the outputs of the blocks are those of the whole input, to the bit: for inputs
// of no sample, one, a kernel's support and one either side of it, and of prime lengths; and for
// blocks of one sample, a few, a kernel's support and one either side of it, many, and of
// random sizes.
TEST(ResamplerTest, BlocksGiveTheOutputsOfTheWholeInput) {
  bool polyphase = false, grid = false;
  for (const Rates& rates : kRates) {
    const auto plan = resample::MakePlan(1000, rates.in, rates.out, SIZE_MAX, true);
    ASSERT_TRUE(plan);
    (resample::PolyphaseTakes(*plan) ? polyphase : grid) = true;
    const std::size_t taps = plan->taps;
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, taps - 1, taps, taps + 1,
                                     std::size_t{997}, std::size_t{7919}, 3 * taps + 7}) {
      const auto in = Signal(length);
      const auto whole = Resample(in, rates.in, rates.out);
      ASSERT_TRUE(whole);
      std::mt19937 random(20261217);
      for (const std::size_t block : {std::size_t{1}, std::size_t{7}, taps - 1, taps, taps + 1,
                                      std::size_t{4096}, std::size_t{0}}) {
        SCOPED_TRACE(testing::Message()
                     << rates.in << " Hz to " << rates.out << " Hz, " << length
                     << " samples, blocks of " << (block ? std::to_string(block) : "random sizes"));
        const auto sizes = [&]() -> std::size_t {
          return block ? block : std::uniform_int_distribution<std::size_t>(0, 2 * taps)(random);
        };
        const auto streamed = Streamed(in, rates.in, rates.out, sizes);
        ASSERT_EQ(streamed.size(), whole->size());
        for (std::size_t i = 0; i < streamed.size(); ++i) ASSERT_EQ(streamed[i], (*whole)[i]) << i;
      }
    }
  }
  EXPECT_TRUE(polyphase && grid);
}

// A cap on the outputs keeps the start of them, whatever the blocks.
TEST(ResamplerTest, CappedOutputsAreTheStartOfTheWholeOnes) {
  const auto in = Signal(5000);
  for (const Rates& rates : kRates) {
    SCOPED_TRACE(testing::Message() << rates.in << " Hz to " << rates.out << " Hz");
    for (const std::size_t cap : {std::size_t{0}, std::size_t{1}, std::size_t{100}}) {
      const auto whole = Resample(in, rates.in, rates.out, cap);
      ASSERT_TRUE(whole);
      EXPECT_EQ(whole->size(), std::min(cap, ResampledCount(in.size(), rates.in, rates.out)));
      EXPECT_EQ(Streamed(
                    in, rates.in, rates.out, [] { return std::size_t{61}; }, cap),
                *whole);
    }
  }
}

// Outputs skipped to `first` and capped at `end` are those of the whole input from `first` on,
// fed only the input InputFrom .. InputBefore names, in blocks of `block` samples, without
// Finish.
std::vector<std::int16_t> Skipped(const std::vector<std::int16_t>& in, const Rates& rates,
                                  std::size_t first, std::size_t end, std::size_t block) {
  auto r = Resampler::Make(rates.in, rates.out, in.size(), end);
  EXPECT_TRUE(r);
  if (!r) return {};
  EXPECT_TRUE(r->SkipTo(first));
  const std::size_t from = r->InputFrom(first), to = r->InputBefore(r->total_out());
  EXPECT_LE(from, to);
  std::vector<std::int16_t> out;
  for (std::size_t at = from; at < to; at += block)
    EXPECT_TRUE(r->Push(std::span(in).subspan(at, std::min(block, to - at)), &out));
  EXPECT_EQ(r->given(), r->total_out());
  return out;
}

// A window of the outputs needs the input of its kernels only: skipped to its first output and
// fed from there up to the input its last output reads, it gives the whole input's outputs of the
// window, to the bit, at the start, in the middle, at the end, and for windows of one output or
// none; and the input it names lies within a kernel's support of the window.
TEST(ResamplerTest, SkippedOutputsAreThoseOfTheWholeInput) {
  const auto in = Signal(7919);
  for (const Rates& rates : kRates) {
    const auto whole = Resample(in, rates.in, rates.out);
    ASSERT_TRUE(whole);
    const std::size_t n = whole->size();
    const auto plan = resample::MakePlan(in.size(), rates.in, rates.out, SIZE_MAX, true);
    ASSERT_TRUE(plan);
    const struct {
      std::size_t first, end;
    } windows[] = {{0, n},     {0, 1}, {1, 2},         {n / 3, n / 2}, {n / 2, n},
                   {n - 1, n}, {n, n}, {n / 4, n / 4}, {7, n - 7}};
    for (const auto& w : windows) {
      for (const std::size_t block :
           {std::size_t{1}, std::size_t{61}, plan->taps + 1, std::size_t{100000}}) {
        SCOPED_TRACE(testing::Message() << rates.in << " Hz to " << rates.out << " Hz, outputs "
                                        << w.first << " .. " << w.end << ", blocks of " << block);
        const auto got = Skipped(in, rates, w.first, w.end, block);
        const std::vector<std::int16_t> want(whole->begin() + static_cast<std::ptrdiff_t>(w.first),
                                             whole->begin() + static_cast<std::ptrdiff_t>(w.end));
        ASSERT_EQ(got, want);
      }
      auto r = Resampler::Make(rates.in, rates.out, in.size(), w.end);
      ASSERT_TRUE(r);
      if (w.first < w.end) {
        const double at = static_cast<double>(w.first) * rates.in / rates.out;
        const double to = static_cast<double>(w.end) * rates.in / rates.out;
        EXPECT_GE(static_cast<double>(r->InputFrom(w.first)), at - static_cast<double>(plan->taps));
        EXPECT_LE(static_cast<double>(r->InputBefore(w.end)), to + static_cast<double>(plan->taps));
      }
    }
  }
}

// Skipping is for a resampler not fed yet.
TEST(ResamplerTest, SkippingAfterInputIsAnError) {
  const auto in = Signal(1000);
  auto r = Resampler::Make(500, 256, in.size());
  ASSERT_TRUE(r);
  std::vector<std::int16_t> out;
  ASSERT_TRUE(r->Push(std::span(in).first(10), &out));
  EXPECT_FALSE(r->SkipTo(100));
}

// More input than declared is refused and leaves the resampler as it was; less is refused at
// the end; rates that cannot be converted are refused at once.
TEST(ResamplerTest, InputOtherThanDeclaredIsAnError) {
  const auto in = Signal(1000);
  auto r = Resampler::Make(500, 256, 999);
  ASSERT_TRUE(r);
  std::vector<std::int16_t> out;
  const auto over = r->Push(in, &out);
  ASSERT_FALSE(over);
  EXPECT_NE(over.error().message.find("999"), std::string::npos) << over.error().message;
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(r->Push(std::span(in).first(998), &out));
  const auto short_input = r->Finish(&out);
  ASSERT_FALSE(short_input);
  EXPECT_NE(short_input.error().message.find("998 of the 999"), std::string::npos)
      << short_input.error().message;
  ASSERT_TRUE(r->Push(std::span(in).subspan(998, 1), &out));
  ASSERT_TRUE(r->Finish(&out));
  EXPECT_EQ(out, *Resample(std::span(in).first(999), 500, 256));

  for (const double rate : {0.0, -1.0, 256.0 * 1025}) EXPECT_FALSE(Resampler::Make(rate, 256, 10));
}

// What the resampler keeps between blocks does not grow with the input: less than a kernel's
// support of it, and a long input in small blocks gives its outputs as it goes, never more than
// half a kernel's support behind.
TEST(ResamplerTest, OutputsFollowTheInputAKernelBehind) {
  for (const Rates& rates : kRates) {
    SCOPED_TRACE(testing::Message() << rates.in << " Hz to " << rates.out << " Hz");
    const auto plan = resample::MakePlan(1000, rates.in, rates.out, SIZE_MAX, true);
    ASSERT_TRUE(plan);
    const std::size_t length = 20 * plan->taps + 4096;
    const auto in = Signal(length);
    auto r = Resampler::Make(rates.in, rates.out, length);
    ASSERT_TRUE(r);
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at + 512 <= length; at += 512) {
      ASSERT_TRUE(r->Push(std::span(in).subspan(at, 512), &out));
      ASSERT_LT(r->kept(), plan->taps) << at;
      const double behind =
          static_cast<double>(at + 512) * rates.out / rates.in - static_cast<double>(out.size());
      ASSERT_LE(behind, (static_cast<double>(plan->taps) / 2 + 2) * rates.out / rates.in + 1) << at;
    }
  }
}

}  // namespace
}  // namespace corvane
