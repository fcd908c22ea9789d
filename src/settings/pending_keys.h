// The keys of a mapping that a write of INI text has still to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/mapping.h"

namespace corvane::settings {

// The entries of `mapping` in its order, numbered from 0, each pending until it is taken out,
// as written or as left out. The values stay in the mapping, which is never changed and must
// outlive this. Lookup takes constant time when the key is the entry after the one found last
// (as when a file is merged back into the mapping loaded from it), else constant time on
// average through the mapping's own lookup and then among the values' addresses;
// TakeFirstPart takes O(log n) plus what it returns, and looks through each part's keys once. A
// write is O(n log n) in the size of the mapping, with a few words of memory per key.
class PendingKeys {
 public:
  static constexpr std::size_t kNone = SIZE_MAX;

  explicit PendingKeys(const Mapping& mapping);

  // The number of entries.
  std::size_t size() const { return entries_.size(); }
  // The number of the entry of `key`, or kNone.
  std::size_t Lookup(std::string_view key) const;
  std::string_view key(std::size_t at) const { return entries_[at].key; }
  const std::string& value(std::size_t at) const { return *entries_[at].value; }
  bool pending(std::size_t at) const { return entries_[at].state == State::kPending; }
  bool written(std::size_t at) const { return entries_[at].state == State::kWritten; }
  // Takes the entry out; nothing when it is not pending.
  void Take(std::size_t at, bool written);

  // The pending entries, in the mapping's order.
  std::vector<std::size_t> Pending() const;

  // Takes out, as written, the pending entries whose key's first part (the text before the
  // first ".") is `part`, and returns them in the mapping's order.
  std::vector<std::size_t> TakeFirstPart(std::string_view part);

 private:
  enum class State : std::uint8_t { kPending, kWritten, kLeftOut };
  struct Entry {
    std::string_view key;
    const std::string* value;
    State state;
  };
  // Consecutive entries whose keys have one first part.
  struct Run {
    std::uint32_t begin, end;
    std::string_view part;
  };

  // The slot of the table of values' addresses where the search for `value` starts.
  std::size_t SlotOf(const std::string* value) const;
  // Fills by_value_.
  void IndexValues() const;

  const Mapping& mapping_;
  std::vector<Entry> entries_;  // in the mapping's order
  // An open-addressing table of the entries (number + 1; 0 is free) by their value's address,
  // at most half full, made at the first lookup that needs it. Addresses are the allocator's, so
  // no file can make them collide.
  mutable std::vector<std::uint32_t> by_value_;
  mutable int shift_ = 0;
  mutable std::size_t last_found_ = kNone;
  std::vector<Run> runs_;         // by part, each part's runs in the mapping's order
  std::vector<bool> part_taken_;  // by the index of a part's first run
};

}  // namespace corvane::settings
