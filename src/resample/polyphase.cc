// The polyphase engine: the outputs of each phase side by side, a tap at a time, over the input
// dealt into streams.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "resample/engine.h"
#include "resample/input_window.h"
#include "resample/settle.h"
#include "resample/sum_kernels.h"
#include "util/parallel.h"

namespace corvane::resample {

namespace {

constexpr std::uint64_t kMaxStreams = 4096;
// The floats of the streams a block of values of m reads, about 16 kB.
constexpr std::size_t kBlockFloats = 4096;

// How the outputs are dealt into chunks. Output m * q + r has input sample m * p + first_r at or
// before it, first_r = r * p / q (rounded down), and the weights of phase r * p % q; tap i of
// phase r is at e = first_r + i, stream e % p, position e / p (plus m).
struct Layout {
  std::size_t p = 0, q = 0;   // the step p/q
  std::size_t m_first = 0;    // the first value of m: the job's first output is in its group
  std::size_t total = 0;      // values of m
  std::size_t per_chunk = 0;  // values of m a chunk takes
  std::size_t length = 0;     // positions a stream of a chunk holds
  // Values of m whose every phase is made before the next ones: the stretch of the streams they
  // read (about 16 kB of floats) stays in the nearest cache while the phases go over it.
  std::size_t block = 0;
  // The sums are first made in floats, with a bound that follows the loudest count of the chunk,
  // when that bound settles most counts; else in doubles.
  FloatMargin float_margin;
};

// n rounded up to whole groups of float lanes.
std::size_t Lanes(std::size_t n) {
  return (n + kFloatSumLanes - 1) / kFloatSumLanes * kFloatSumLanes;
}

Layout LayoutFor(const Job& job) {
  const Plan& plan = job.plan;
  Layout l;
  l.p = plan.stepper.numerator();
  l.q = plan.stepper.denominator();
  l.m_first = job.out_first / l.q;
  l.total = (job.out_end() + l.q - 1) / l.q - l.m_first;
  // Chunks of streams of about 64k samples, but at least four a thread, so that a thread that
  // comes late to a block still finds a share of it.
  const std::size_t share = (l.total + 4 * job.plan.threads - 1) / (4 * job.plan.threads);
  l.per_chunk = std::min({std::max<std::size_t>(32, (65536 / l.p) / 32 * 32),
                          std::max<std::size_t>(32, (share + 31) / 32 * 32), Lanes(l.total)});
  const std::size_t end_e = (l.q - 1) * l.p / l.q + plan.taps;
  l.length = l.per_chunk + end_e / l.p + 1;
  const std::size_t group = FloatStridedGroup();
  l.block = std::max(group, kBlockFloats / l.p / group * group);
  l.float_margin = StridedFloatMargin(plan, job.margins);
  return l;
}

// Room for values each written before it is read: unlike a vector's, it is left unset when it
// grows.
template <typename T>
class Room {
 public:
  T* Get(std::size_t n) {
    if (n > size_) {
      values_.reset(new T[n]);
      size_ = n;
    }
    return values_.get();
  }
  T* data() const { return values_.get(); }

 private:
  std::unique_ptr<T[]> values_;
  std::size_t size_ = 0;
};

// What each thread keeps from one chunk to the next.
struct Buffers {
  std::vector<double> sums, scratch;
  Room<double> window;
  Room<float> float_window;
  std::vector<std::uint32_t> left;  // the lanes of a phase its estimates leave unsettled
};

// The largest magnitude of the samples from .. to - 1 of `in` that it holds.
int Loudest(std::span<const std::int16_t> in, std::int64_t from, std::int64_t to) {
  const auto size = static_cast<std::int64_t>(in.size());
  const std::int64_t lo = std::clamp<std::int64_t>(from, 0, size);
  const std::int64_t hi = std::clamp<std::int64_t>(to, 0, size);
  // The largest and the smallest sample, in 16 bits: lanes of 16 bits side by side.
  std::int16_t most = 0, least = 0;
  for (std::int64_t i = lo; i < hi; ++i) {
    const std::int16_t v = in[static_cast<std::size_t>(i)];
    most = std::max(most, v);
    least = std::min(least, v);
  }
  return std::max(int{most}, -int{least});
}

// Stream s (at s * length), position t < used: input sample base + t * p + s, silence outside
// the input. The positions from `used` to `length` are left as they are.
template <typename T>
void Deal(std::span<const std::int16_t> in, std::int64_t base, std::size_t p, std::size_t length,
          std::size_t used, Room<T>& room) {
  const auto size = static_cast<std::int64_t>(in.size());
  T* const streams = room.Get(p * length);
  // Positions t whose samples base + t * p .. + p - 1 all lie in the input: [t_lo, t_hi).
  const auto p64 = static_cast<std::int64_t>(p);
  const auto end = static_cast<std::int64_t>(used);
  const std::int64_t t_lo =
      std::clamp<std::int64_t>(base >= 0 ? 0 : (-base + p64 - 1) / p64, 0, end);
  const std::int64_t t_hi = std::clamp<std::int64_t>(
      size - p64 - base < 0 ? 0 : (size - p64 - base) / p64 + 1, t_lo, end);
  for (std::size_t s = 0; s < p; ++s) {
    T* stream = streams + s * length;
    if (t_lo < t_hi) {
      const std::int16_t* from = in.data() + (base + t_lo * p64 + static_cast<std::int64_t>(s));
      for (std::int64_t t = t_lo; t < t_hi; ++t, from += p) stream[t] = *from;
    }
    // The positions before and after, samples by one, silence outside the input.
    const auto edge = [&](std::int64_t from_t, std::int64_t to_t) {
      for (std::int64_t t = from_t; t < to_t; ++t) {
        const std::int64_t i = base + t * p64 + static_cast<std::int64_t>(s);
        stream[t] = i >= 0 && i < size ? in[static_cast<std::size_t>(i)] : 0;
      }
    };
    edge(0, t_lo);
    edge(t_hi, end);
  }
}

// The outputs of phase r for the `count` values of m from m0 + lane, which lie `lane` positions
// into the chunk's streams (those of m0): in floats, settled where `float_margin` allows, else
// in doubles.
void Phase(const Job& job, const Layout& l, std::size_t m0, std::size_t lane, std::size_t count,
           std::size_t r, bool floats, double float_margin, Buffers& b) {
  const Plan& plan = job.plan;
  const std::size_t first = r * l.p / l.q, row = r * l.p % l.q;
  // Lane j gives output k0 + j * q; those of the job are lanes j_lo .. j_hi - 1.
  const std::size_t m_first = m0 + lane, k0 = m_first * l.q + r;
  const auto lanes_before = [&](std::size_t k) {
    return k > k0 ? std::min(count, (k - k0 + l.q - 1) / l.q) : 0;
  };
  const std::size_t j_lo = lanes_before(job.out_first), j_hi = lanes_before(job.out_end());
  if (j_lo >= j_hi) return;
  if (floats) {
    FloatStridedSums(job.table.FloatRow(row), plan.taps, b.float_window.data() + lane, first, l.p,
                     l.length, Lanes(count), b.sums.data());
  } else {
    StridedSums(job.table.Row(row), plan.taps, b.window.data() + lane, first, l.p, l.length,
                Lanes(count), b.sums.data());
  }
  b.left.resize(j_hi - j_lo);
  const std::size_t left =
      SettleInto(b.sums.data() + j_lo, j_hi - j_lo, floats ? float_margin : job.margins.margin,
                 &job.Out(k0 + j_lo * l.q), l.q, b.left.data());
  const auto in_size = static_cast<std::int64_t>(job.in.size());
  for (std::size_t i = 0; i < left; ++i) {
    const std::size_t j = j_lo + b.left[i], k = k0 + j * l.q;
    const auto n0 = static_cast<std::int64_t>((m_first + j) * l.p + first);
    const std::int64_t from = job.Local(n0 + 1 - static_cast<std::int64_t>(plan.half));
    if (floats && from >= 0 && from + static_cast<std::int64_t>(plan.taps) <= in_size) {
      // Estimated again in doubles, whose margin settles all but a hair of the counts, then
      // summed exactly: both from the input as it is.
      const std::int16_t* x = job.in.data() + from;
      const int settled = Settled(CountsSum(job.table.Row(row), x, plan.taps), job.margins.margin);
      job.Out(k) = settled != kUnsettled
                       ? static_cast<std::int16_t>(settled)
                       : ToCount(ApplyToCounts(x, {job.table.Row(row), plan.taps}));
      continue;
    }
    Window(job.in, from, plan.taps, &b.scratch);
    job.Out(k) =
        floats ? ToCount(Apply(b.scratch.data(), {job.table.Row(row), plan.taps}))
               : CountOf(b.sums[j], job.margins.margin, job.table, false, b.scratch.data(), row, 0);
  }
}

// The outputs m * q + r of chunk c within the job: m from m_first + c * per_chunk, every phase
// r. The outputs of the first and last groups that lie outside the job are summed too, over
// whatever the job's input holds for them, and left out.
void Chunk(const Job& job, const Layout& l, std::size_t c, Buffers& b) {
  const std::size_t m0 = l.m_first + c * l.per_chunk;
  // Stream s, position t: input sample base + t * p + s.
  const std::int64_t base =
      job.Local(static_cast<std::int64_t>(m0 * l.p) + 1 - static_cast<std::int64_t>(job.plan.half));
  const double float_margin =
      l.float_margin(Loudest(job.in, base, base + static_cast<std::int64_t>(l.length * l.p)));
  const bool floats = job.plan.estimate && float_margin < kMaxFloatMargin;
  const std::size_t count = std::min(l.per_chunk, l.m_first + l.total - m0);
  // The positions the phases read: those of Lanes(count) values of m and the taps past them.
  const std::size_t used = l.length - (l.per_chunk - std::min(l.per_chunk, Lanes(count)));
  if (floats) {
    Deal(job.in, base, l.p, l.length, used, b.float_window);
  } else {
    Deal(job.in, base, l.p, l.length, used, b.window);
  }
  b.sums.resize(Lanes(l.block));
  for (std::size_t lane = 0; lane < count; lane += l.block) {
    const std::size_t n = std::min(l.block, count - lane);
    for (std::size_t r = 0; r < l.q; ++r) Phase(job, l, m0, lane, n, r, floats, float_margin, b);
  }
}

}  // namespace

bool PolyphaseTakes(const Plan& plan) {
  return plan.exact && plan.stepper.numerator() <= kMaxStreams;
}

void RunPolyphase(const Job& job) {
  const Layout layout = LayoutFor(job);
  if (job.out.empty()) return;
  std::vector<Buffers> buffers(job.plan.threads);
  ForEachIndex((layout.total + layout.per_chunk - 1) / layout.per_chunk, job.plan.threads,
               [&](std::size_t c, std::size_t worker) { Chunk(job, layout, c, buffers[worker]); });
}

}  // namespace corvane::resample
