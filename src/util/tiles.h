// A check for tables of fixed-width record fields, made at compile time.
#pragma once

#include <array>
#include <cstddef>

namespace corvane {

// True when `fields`, each an offset and a length (the member `length`), tile [0, total) in
// order with no gap or overlap: each starts where the one before it ends.
template <typename Field, std::size_t N, typename Length>
constexpr bool Tiles(const std::array<Field, N>& fields, Length Field::*length, Length total) {
  Length at = 0;
  for (const Field& f : fields) {
    if (f.offset != at) return false;
    at += f.*length;
  }
  return at == total;
}

}  // namespace corvane
