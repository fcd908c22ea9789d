// The grid engine: each output a sum over a window of its own.
//
// A chunk of outputs takes at most about 32k input samples whatever the step, made into floats
// once, and its outputs are estimated several at a time in floats, with a bound that follows the
// loudest count of the chunk (or of each output's window, when the chunk has a loud stretch):
// where that settles the count (all but the loudest stretches of a recording) nothing more is
// made. The rest are estimated in doubles, from the chunk's window in doubles when the whole
// chunk is too loud for floats; then, when the weights are too many to stay in the nearer
// caches, the chunk's outputs are taken row by row, so that each row is read once a chunk rather
// than once an output.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "resample/engine.h"
#include "resample/input_window.h"
#include "resample/settle.h"
#include "resample/sum_kernels.h"
#include "util/parallel.h"

namespace corvane::resample {

namespace {

// The largest magnitude of each block of this many samples of a chunk's window.
constexpr std::size_t kBlock = 64;
// Tables larger than this, in bytes, do not stay in the nearer caches.
constexpr std::size_t kCachedTable = std::size_t{256} << 10;

// How the outputs are cut into chunks, and the margin of their float estimates.
struct Layout {
  std::size_t chunk = 0;  // outputs a chunk
  bool by_row = false;    // the sums in doubles take a chunk's outputs row by row
  FloatMargin float_margin;
};

Layout LayoutFor(const Job& job) {
  const Plan& plan = job.plan;
  Layout l;
  l.chunk = std::clamp<std::size_t>(static_cast<std::size_t>((1 << 15) / std::ceil(plan.step)), 16,
                                    1 << 15);
  l.by_row = plan.rows * job.table.padded * sizeof(double) > kCachedTable;
  l.float_margin = RowFloatMargin(job.table, job.margins);
  return l;
}

// What each thread keeps from one chunk to the next.
struct Buffers {
  std::vector<double> window, sums, loudest, blend, scratch;
  std::vector<float> float_window, lo, hi;
  std::vector<std::uint32_t> row_of, start, order, next;
  std::vector<std::int16_t> counts;
  std::vector<std::uint8_t> unsettled;
};

// Outputs k0 .. k0 + n - 1 and the window of input their sums read.
struct Chunk {
  std::size_t k0 = 0, n = 0;
  std::int64_t base = 0;  // the input sample at the start of the window
  std::size_t span = 0;   // samples in the window
  bool floats = false;    // estimated in floats first
  double margin = 0;      // of the float estimates, for every output of the chunk
};

Chunk ChunkAt(const Job& job, const Layout& l, std::size_t c) {
  const Plan& plan = job.plan;
  Chunk ch;
  ch.k0 = job.out_first + c * l.chunk;
  ch.n = std::min(job.out_end(), ch.k0 + l.chunk) - ch.k0;
  std::int64_t first_n0 = 0, last_n0 = 0;
  double frac = 0;
  std::uint64_t phase = 0;
  plan.stepper.At(ch.k0, first_n0, frac, phase);
  plan.stepper.At(ch.k0 + ch.n - 1, last_n0, frac, phase);
  ch.base = first_n0 + 1 - static_cast<std::int64_t>(plan.half);
  ch.span =
      static_cast<std::size_t>(last_n0 - first_n0) + job.table.padded + job.table.float_padded;
  return ch;
}

// Whether the chunk is estimated in floats, and with one margin for all its outputs: when its
// loudest count allows, else one for each output from the blocks its window covers (the largest
// magnitude of each in b.loudest); never when even its quietest stretch is too loud for them.
void WeighLoudness(const Job& job, const Layout& l, Chunk& ch, Buffers& b) {
  ch.floats = job.plan.estimate;
  if (!ch.floats) return;
  b.loudest.assign((ch.span + kBlock - 1) / kBlock, 0.0);
  const auto size = static_cast<std::int64_t>(job.in.size());
  const std::int64_t base = job.Local(ch.base);
  const std::int64_t lo = std::clamp<std::int64_t>(base, 0, size);
  const std::int64_t hi =
      std::clamp<std::int64_t>(base + static_cast<std::int64_t>(ch.span), 0, size);
  for (std::int64_t i = lo; i < hi; ++i) {
    double& m = b.loudest[static_cast<std::size_t>(i - base) / kBlock];
    m = std::max(m, std::fabs(static_cast<double>(job.in[static_cast<std::size_t>(i)])));
  }
  double loudest = 0, quietest = 32768;
  for (const double m : b.loudest) loudest = std::max(loudest, m), quietest = std::min(quietest, m);
  ch.margin = l.float_margin(loudest);
  ch.floats = l.float_margin(quietest) < kMaxFloatMargin;
}

// Where each output's window starts in the chunk's window, its row of weights and on a grid the
// blend t toward the next one; and b.order, the chunk's outputs (k0 + order[j]) in the order
// their sums in doubles are made: row by row when their rows are many (the float ones, a table
// half the size, gain little from it).
void Place(const Job& job, const Layout& l, const Chunk& ch, Buffers& b) {
  const Plan& plan = job.plan;
  const std::size_t n = ch.n;
  b.row_of.resize(n);
  b.start.resize(n);
  b.blend.resize(n);
  b.order.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t n0 = 0;
    double frac = 0;
    std::uint64_t phase = 0;
    plan.stepper.At(ch.k0 + i, n0, frac, phase);
    b.start[i] =
        static_cast<std::uint32_t>(n0 + 1 - static_cast<std::int64_t>(plan.half) - ch.base);
    if (plan.exact) {
      b.row_of[i] = static_cast<std::uint32_t>(phase);
    } else {
      const double pos = frac * static_cast<double>(plan.grid);
      const auto row = std::min(static_cast<std::size_t>(pos), plan.grid - 1);
      b.blend[i] = pos - static_cast<double>(row);
      b.row_of[i] = static_cast<std::uint32_t>(row);
    }
    b.order[i] = static_cast<std::uint32_t>(i);
  }
  if (!l.by_row || ch.floats) return;
  b.next.assign(plan.grid + 1, 0);
  for (std::size_t i = 0; i < n; ++i) ++b.next[b.row_of[i] + 1];
  for (std::size_t r = 0; r < plan.grid; ++r) b.next[r + 1] += b.next[r];
  for (std::size_t i = 0; i < n; ++i)
    b.order[b.next[b.row_of[i]]++] = static_cast<std::uint32_t>(i);
}

// The float estimates of the chunk's outputs, in b.lo and b.hi. With one margin for the chunk
// they are settled side by side: the settled counts go out as they are, and b.order keeps the
// rest, in order (the float sums are not sorted). True in that case.
bool EstimateInFloats(const Job& job, const Chunk& ch, Buffers& b) {
  const Plan& plan = job.plan;
  const std::size_t n = ch.n;
  b.lo.resize(n);
  b.hi.resize(n);
  FloatRowSumsMany(job.table.float_weights, job.table.float_padded, job.table.float_padded,
                   plan.exact ? 1 : 2, b.row_of.data(), b.float_window.data(), b.start.data(), n,
                   b.lo.data(), b.hi.data());
  if (!(ch.margin < kMaxFloatMargin)) return false;
  b.sums.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double lo = b.lo[i], hi = b.hi[i];
    b.sums[i] = plan.exact ? lo : lo + b.blend[i] * (hi - lo);
  }
  b.counts.resize(n);
  b.unsettled.resize(n);
  SettleMany(b.sums.data(), n, ch.margin, b.counts.data(), b.unsettled.data());
  std::copy(b.counts.begin(), b.counts.end(), &job.Out(ch.k0));
  b.order.clear();
  for (std::size_t i = 0; i < n; ++i)
    if (b.unsettled[i]) b.order.push_back(static_cast<std::uint32_t>(i));
  return true;
}

// The count of output i of the chunk from its float estimate and the margin of the blocks its
// window covers, or kUnsettled.
int SettledInFloats(const Job& job, const Layout& l, const Buffers& b, std::size_t i, double t) {
  const std::size_t start = b.start[i];
  double loudest = 0;
  for (std::size_t j = start / kBlock; j <= (start + job.plan.taps - 1) / kBlock; ++j)
    loudest = std::max(loudest, b.loudest[j]);
  const double margin = l.float_margin(loudest);
  if (!(margin < kMaxFloatMargin)) return kUnsettled;
  const double lo = b.lo[i], hi = b.hi[i];
  return Settled(job.plan.exact ? lo : lo + t * (hi - lo), margin);
}

// The count of output i of the chunk from its sums in doubles, over the chunk's window or, with
// floats, a window of the output's own.
std::int16_t CountInDoubles(const Job& job, const Chunk& ch, Buffers& b, std::size_t i, double t) {
  const Plan& plan = job.plan;
  const std::size_t row = b.row_of[i], start = b.start[i];
  const double* x = b.window.data() + start;
  if (ch.floats) {
    Window(job.in, job.Local(ch.base + static_cast<std::int64_t>(start)), job.table.padded,
           &b.scratch);
    x = b.scratch.data();
  }
  double sums[2];
  RowSums(job.table.Row(row), plan.exact ? 1 : 2, x, job.table.padded, sums);
  const double v = plan.exact ? sums[0] : sums[0] + t * (sums[1] - sums[0]);
  return CountOf(v, job.margins.margin, job.table, !plan.exact, x, row, t);
}

// The outputs of chunk c.
void RunChunk(const Job& job, const Layout& l, std::size_t c, Buffers& b) {
  Chunk ch = ChunkAt(job, l, c);
  WeighLoudness(job, l, ch, b);
  if (ch.floats) {
    Window(job.in, job.Local(ch.base), ch.span, &b.float_window);
  } else {
    Window(job.in, job.Local(ch.base), ch.span, &b.window);
  }
  Place(job, l, ch, b);
  const bool together = ch.floats && EstimateInFloats(job, ch, b);
  for (const std::uint32_t i : b.order) {
    const double t = job.plan.exact ? 0.0 : b.blend[i];
    if (ch.floats && !together) {
      if (const int count = SettledInFloats(job, l, b, i, t); count != kUnsettled) {
        job.Out(ch.k0 + i) = static_cast<std::int16_t>(count);
        continue;
      }
    }
    job.Out(ch.k0 + i) = CountInDoubles(job, ch, b, i, t);
  }
}

}  // namespace

void RunGrid(const Job& job) {
  const Layout layout = LayoutFor(job);
  std::vector<Buffers> buffers(job.plan.threads);
  ForEachIndex(
      (job.out.size() + layout.chunk - 1) / layout.chunk, job.plan.threads,
      [&](std::size_t c, std::size_t worker) { RunChunk(job, layout, c, buffers[worker]); });
}

}  // namespace corvane::resample
