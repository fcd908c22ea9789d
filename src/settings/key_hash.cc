/*
 * Absorbs a text into a four-word state, eight bytes at a time, then the 0 to 7 bytes left over
 * together with the length, and folds the state to 64 bits after some closing rounds. KeyHash runs
 * this under a key that DrawKey makes on the first call and a static then keeps. Hashes therefore
 * agree within one run only and must not be stored or compared across runs.
 */
#include "settings/key_hash.h"

#include <bit>
#include <chrono>
#include <cstring>

namespace corvane::settings {

namespace {

// `b` must lie in 1 to 63: at 0 the right shift would be by 64, which is undefined.
constexpr std::uint64_t Rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

struct State {
  std::uint64_t v0, v1, v2, v3;

  void Round() {
    v0 += v1;
    v1 = Rotl(v1, 13);
    v1 ^= v0;
    v0 = Rotl(v0, 32);
    v2 += v3;
    v3 = Rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotl(v1, 17);
    v1 ^= v2;
    v2 = Rotl(v2, 32);
  }
  void Absorb(std::uint64_t m, int c) {
    v3 ^= m;
    for (int i = 0; i < c; ++i) Round();
    v0 ^= m;
  }
};

// Little-endian bytes as a number.
std::uint64_t Load(const char* p, std::size_t n) {
  std::uint64_t m = 0;
  // Byte i lands at bit 8 * i, so the bytes 01 02 give 0x0201.
  for (std::size_t i = 0; i < n; ++i)
    m |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return m;
}

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

struct ProcessKey {
  std::uint64_t k0, k1;
};

// Drawn from the clock and from addresses, which differ between runs (address-space layout
// randomisation); nothing a settings file can see or choose.
ProcessKey DrawKey() {
  const int local = 0;
  const auto now = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  const auto stack = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&local));
  const auto code = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&DrawKey));
  const std::uint64_t k0 = Mix(now ^ Mix(stack));
  return ProcessKey{k0, Mix(k0 ^ Mix(code))};
}

}  // namespace

std::uint64_t SipHash(int c, int d, std::uint64_t k0, std::uint64_t k1, std::string_view text) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  const char* p = text.data();
  const std::size_t words = text.size() / 8;
  for (std::size_t i = 0; i < words; ++i, p += 8) {
    std::uint64_t m;
    std::memcpy(&m, p, 8);
    // memcpy reads in the machine's own byte order; the swap gives big-endian machines the same
    // words.
    if constexpr (std::endian::native == std::endian::big) m = std::byteswap(m);
    s.Absorb(m, c);
  }
  // The tail fills at most 56 bits, so the length's low byte fits above it. A text of 11 bytes
  // gives one full word, then 3 bytes with 11 on top; even an empty text absorbs this word.
  s.Absorb(Load(p, text.size() % 8) | (static_cast<std::uint64_t>(text.size()) << 56), c);
  s.v2 ^= 0xff;
  for (int i = 0; i < d; ++i) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t KeyHash(std::string_view text) {
  static const ProcessKey key = DrawKey();
  const std::uint64_t h = SipHash(1, 3, key.k0, key.k1, text);
  return h != 0 ? h : 1;
}

}  // namespace corvane::settings
