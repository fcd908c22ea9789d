// The lookup table of a Mapping: entry numbers found by a 32-bit hash of their key, in eight
// bytes a slot. The table holds no keys: a lookup names the hash and a test that tells whether
// an entry's key is the one looked for, so the keys stay in the mapping's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace corvane::settings {

// Open addressing with linear probing, at most three quarters full, the slot of an entry the
// top bits of its hash. The hash is kept beside the entry, so a probe looks at another key
// only when the 32 bits agree, and the table grows without hashing any key again. Erasing moves
// later entries of a probe run back, so no slot is marked.
class EntryIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  EntryIndex() = default;
  EntryIndex(const EntryIndex&) = default;
  EntryIndex& operator=(const EntryIndex&) = default;
  // The source is left empty.
  EntryIndex(EntryIndex&& other) noexcept
      : slots_(std::move(other.slots_)), count_(other.count_), shift_(other.shift_) {
    other.Clear();
  }
  EntryIndex& operator=(EntryIndex&& other) noexcept {
    if (this != &other) {
      slots_ = std::move(other.slots_);
      count_ = other.count_;
      shift_ = other.shift_;
      other.Clear();
    }
    return *this;
  }

  std::size_t size() const { return count_; }

  // The entry for which `is(entry)` is true among those added with hash `h`, or kNone.
  template <class Is>
  std::uint32_t Find(std::uint32_t h, Is is) const {
    const std::size_t i = FindSlot(h, is);
    return i == kNoSlot ? kNone : slots_[i].entry - 1;
  }

  // Adds `entry` (below kNone) with hash `h`; it must not be there yet.
  void Insert(std::uint32_t h, std::uint32_t entry) {
    if (4 * (count_ + 1) > 3 * slots_.size()) Rebuild(2 * slots_.size());
    Place(Slot{h, entry + 1});
    ++count_;
  }

  // Removes the entry for which `is(entry)` is true among those with hash `h`; false when there
  // is none.
  template <class Is>
  bool Erase(std::uint32_t h, Is is) {
    std::size_t hole = FindSlot(h, is);
    if (hole == kNoSlot) return false;
    // Moves each later entry of the run whose own slot is not between the hole and it back into
    // the hole, so every entry stays reachable from its own slot.
    for (std::size_t i = Next(hole); slots_[i].entry != 0; i = Next(i)) {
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
    slots_.shrink_to_fit();
    count_ = 0;
    shift_ = 32;
  }

  // Room for `n` entries without growing.
  void Reserve(std::size_t n) {
    if (4 * n > 3 * slots_.size()) Rebuild(n + n / 3 + 1);
  }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = 0;  // entry number + 1; 0: free
  };

  static constexpr std::size_t kNoSlot = SIZE_MAX;

  template <class Is>
  std::size_t FindSlot(std::uint32_t h, Is is) const {
    if (count_ == 0) return kNoSlot;
    for (std::size_t i = SlotOf(h); slots_[i].entry != 0; i = Next(i))
      if (slots_[i].hash == h && is(slots_[i].entry - 1)) return i;
    return kNoSlot;
  }

  std::size_t SlotOf(std::uint32_t h) const {
    return static_cast<std::size_t>((std::uint64_t{h} << 32) >> shift_);
  }
  std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void Place(Slot slot) {
    std::size_t i = SlotOf(slot.hash);
    while (slots_[i].entry != 0) i = Next(i);
    slots_[i] = slot;
  }

  // Makes the table of at least `n` slots (16 or more, a power of two) and adds the entries
  // back.
  void Rebuild(std::size_t n) {
    int bits = 4;
    while ((std::size_t{1} << bits) < n) ++bits;
    std::vector<Slot> old(std::size_t{1} << bits);
    old.swap(slots_);
    shift_ = 64 - bits;
    for (const Slot& slot : old)
      if (slot.entry != 0) Place(slot);
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  int shift_ = 32;
};

}  // namespace corvane::settings
