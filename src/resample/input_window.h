// Stretches of the input as the sums read them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane::resample {

// Samples first .. first + count - 1 of `in` as doubles or floats (exact), silence outside it.
template <typename T>
void Window(std::span<const std::int16_t> in, std::int64_t first, std::size_t count,
            std::vector<T>* out) {
  out->assign(count, T{0});
  const auto size = static_cast<std::int64_t>(in.size());
  const std::int64_t lo = std::clamp<std::int64_t>(first, 0, size);
  const std::int64_t hi =
      std::clamp<std::int64_t>(first + static_cast<std::int64_t>(count), 0, size);
  for (std::int64_t n = lo; n < hi; ++n)
    (*out)[static_cast<std::size_t>(n - first)] = static_cast<T>(in[static_cast<std::size_t>(n)]);
}

}  // namespace corvane::resample
