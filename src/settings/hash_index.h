// A flat lookup table for the settings: values of type T (entry numbers, pointers) found by the
// hash of their key. The table holds no keys: a lookup names the hash and a test that tells
// whether a value's key is the one looked for, so the keys stay where they are (in the text, in
// the entries) and are never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace corvane::settings {

// Open addressing with linear probing, at most half full, the slot of a value the top bits of
// its hash. Lookups and insertions take constant time on average for hashes spread evenly (as
// KeyHash makes them); erasing moves later values of a probe run back, so no slot is marked.
template <class T>
class HashIndex {
 public:
  HashIndex() = default;
  HashIndex(const HashIndex&) = default;
  HashIndex& operator=(const HashIndex&) = default;
  // The source is left empty.
  HashIndex(HashIndex&& other) noexcept
      : slots_(std::move(other.slots_)), count_(other.count_), shift_(other.shift_) {
    other.Clear();
  }
  HashIndex& operator=(HashIndex&& other) noexcept {
    if (this != &other) {
      slots_ = std::move(other.slots_);
      count_ = other.count_;
      shift_ = other.shift_;
      other.Clear();
    }
    return *this;
  }

  std::size_t size() const { return count_; }

  // The value for which `is(value)` is true among those added with hash `h`, or nullptr.
  template <class Is>
  const T* Find(std::uint64_t h, Is is) const {
    const std::size_t i = FindSlot(h, is);
    return i == kNoSlot ? nullptr : &slots_[i].value;
  }

  // Adds `value` with hash `h` (never 0), which must not be there yet.
  void Insert(std::uint64_t h, T value) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    Place(h, value);
    ++count_;
  }

  // Removes the value for which `is(value)` is true among those with hash `h`; false when there
  // is none.
  template <class Is>
  bool Erase(std::uint64_t h, Is is) {
    std::size_t hole = FindSlot(h, is);
    if (hole == kNoSlot) return false;
    // Moves each later value of the run whose own slot is not between the hole and it back
    // into the hole, so every value stays reachable from its own slot.
    for (std::size_t i = Next(hole); slots_[i].hash != 0; i = Next(i)) {
      const std::size_t home = SlotOf(slots_[i].hash);
      const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
      if (stays) continue;
      slots_[hole] = slots_[i];
      hole = i;
    }
    slots_[hole] = Slot{};
    --count_;
    return true;
  }

  void Clear() {
    slots_.clear();
    count_ = 0;
    shift_ = 64;
  }

  // Room for `n` values without growing.
  void Reserve(std::size_t n) {
    if (2 * n > slots_.size()) Rebuild(2 * n);
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;  // 0: free
    T value{};
  };

  static constexpr std::size_t kNoSlot = SIZE_MAX;

  template <class Is>
  std::size_t FindSlot(std::uint64_t h, Is is) const {
    if (count_ == 0) return kNoSlot;
    for (std::size_t i = SlotOf(h); slots_[i].hash != 0; i = Next(i))
      if (slots_[i].hash == h && is(slots_[i].value)) return i;
    return kNoSlot;
  }

  std::size_t SlotOf(std::uint64_t h) const { return static_cast<std::size_t>(h >> shift_); }
  std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void Place(std::uint64_t h, T value) {
    std::size_t i = SlotOf(h);
    while (slots_[i].hash != 0) i = Next(i);
    slots_[i] = Slot{h, value};
  }

  // Doubles the table: it is a quarter full after.
  void Grow() { Rebuild(4 * (count_ + 1)); }

  // Makes the table of at least `n` slots and adds the values back.
  void Rebuild(std::size_t n) {
    int bits = 4;
    while ((std::size_t{1} << bits) < n) ++bits;
    std::vector<Slot> old(std::size_t{1} << bits);
    old.swap(slots_);
    shift_ = 64 - bits;
    for (const Slot& slot : old)
      if (slot.hash != 0) Place(slot.hash, slot.value);
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  int shift_ = 64;
};

}  // namespace corvane::settings
