#include "resample/weight_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <span>

#include "resample/sinc_kernel.h"
#include "util/parallel.h"

namespace corvane::resample {

namespace {

// Weights for one fraction: taps j = 1 - half .. half around the input sample n0, scaled to
// sum to one so that a constant input stays exactly that constant away from the ends.
void Weights(const SincKernel& kernel, double cutoff, double frac, std::span<double> w) {
  const auto half = static_cast<std::int64_t>(w.size() / 2);
  double sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double t = static_cast<double>(static_cast<std::int64_t>(i) + 1 - half) - frac;
    w[i] = kernel.At(std::fabs(t) * cutoff);
    sum += w[i];
  }
  if (sum != 0)
    for (double& v : w) v /= sum;
}

struct Key {
  double cutoff;
  std::size_t taps, rows, grid, group, float_group;
  bool operator==(const Key&) const = default;
};

constexpr std::size_t kAlign = 64;

// The first place at or after p on a kAlign-byte boundary.
template <typename T>
T* Aligned(T* p) {
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<T*>((address + kAlign - 1) / kAlign * kAlign);
}

std::shared_ptr<const WeightTable> Make(const Key& key) {
  const SincKernel& kernel = SincKernel::Get();
  auto table = std::make_shared<WeightTable>();
  table->taps = key.taps;
  table->padded = (key.taps + key.group - 1) / key.group * key.group;
  table->float_padded = (key.taps + key.float_group - 1) / key.float_group * key.float_group;
  // Left unset here: each row is written whole below, by whichever core makes it.
  table->storage.reset(new double[key.rows * table->padded + kAlign / sizeof(double)]);
  table->float_storage.reset(new float[key.rows * table->float_padded + kAlign / sizeof(float)]);
  table->weights = Aligned(table->storage.get());
  table->float_weights = Aligned(table->float_storage.get());
  table->magnitude.assign(key.rows, 0.0);
  constexpr std::size_t kRowsAtOnce = 256;
  const std::size_t rows = key.rows;
  const std::size_t threads = rows * key.taps >= (std::size_t{1} << 16) ? UsefulThreads() : 1;
  ForEachIndex((rows + kRowsAtOnce - 1) / kRowsAtOnce, threads, [&](std::size_t c, std::size_t) {
    for (std::size_t r = c * kRowsAtOnce; r < std::min(rows, (c + 1) * kRowsAtOnce); ++r) {
      double* row = table->weights + r * table->padded;
      float* float_row = table->float_weights + r * table->float_padded;
      std::fill(row, row + table->padded, 0.0);
      std::fill(float_row, float_row + table->float_padded, 0.0f);
      Weights(kernel, key.cutoff, static_cast<double>(r) / static_cast<double>(key.grid),
              {row, key.taps});
      for (std::size_t i = 0; i < key.taps; ++i) {
        table->magnitude[r] += std::fabs(row[i]);
        float_row[i] = static_cast<float>(row[i]);
      }
    }
  });
  return table;
}

}  // namespace

std::shared_ptr<const WeightTable> WeightsFor(double cutoff, std::size_t taps, std::size_t rows,
                                              std::size_t grid, std::size_t group,
                                              std::size_t float_group) {
  // The largest tables take some 12 MB; a few of them are kept, the one used last first.
  constexpr std::size_t kKept = 3;
  struct Entry {
    Key key;
    std::shared_ptr<const WeightTable> table;
  };
  static std::mutex mutex;
  static std::vector<Entry> kept;
  const Key key{cutoff, taps, rows, grid, group, float_group};
  {
    const std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (kept[i].key == key) {
        Entry entry = std::move(kept[i]);
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
        kept.insert(kept.begin(), entry);
        return entry.table;
      }
    }
  }
  // Made outside the lock: two threads asking at once may both make it, and both are the same.
  auto table = Make(key);
  const std::lock_guard lock(mutex);
  kept.insert(kept.begin(), Entry{key, table});
  if (kept.size() > kKept) kept.pop_back();
  return table;
}

}  // namespace corvane::resample
