// The keys of a mapping that a write of INI text has still to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "settings/mapping.h"

namespace corvane::settings {

// The entries of `mapping` by their positions in it (Mapping::positions), each pending until it
// is taken out, as written or as left out; the holes of erased entries are never pending. The
// keys and values stay in the mapping, which is never changed and must outlive this. Lookup
// takes constant time on average, and one comparison when the key is the entry after the one
// found last (as when a file is merged back into the mapping loaded from it); TakeFirstPart
// takes O(log n) plus what it returns, and looks through each part's keys once. A write is
// O(n log n) in the size of the mapping, with about two bytes of memory per entry.
class PendingKeys {
 public:
  static constexpr std::size_t kNone = SIZE_MAX;

  explicit PendingKeys(const Mapping& mapping);

  // The number of positions.
  std::size_t size() const { return states_.size(); }
  // The position of the entry of `key`, or kNone.
  std::size_t Lookup(std::string_view key) const;
  // The key and the value of the entry at `at`, which is no hole.
  std::string_view key(std::size_t at) const { return mapping_.at(at).first; }
  std::string_view value(std::size_t at) const { return mapping_.at(at).second; }
  bool pending(std::size_t at) const { return states_[at] == State::kPending; }
  bool written(std::size_t at) const { return states_[at] == State::kWritten; }
  // Takes the entry out; nothing when it is not pending.
  void Take(std::size_t at, bool written);

  // The pending entries, in the mapping's order.
  std::vector<std::size_t> Pending() const;

  // Takes out, as written, the pending entries whose key's first part (the text before the
  // first ".") is `part`, and returns them in the mapping's order.
  std::vector<std::size_t> TakeFirstPart(std::string_view part);

 private:
  enum class State : std::uint8_t { kPending, kWritten, kLeftOut };
  // Consecutive positions whose entries' keys have one first part (and holes).
  struct Run {
    std::uint32_t begin, end;
  };

  // The first part of the keys of `run`.
  std::string_view PartOf(const Run& run) const;

  const Mapping& mapping_;
  std::vector<State> states_;  // by position; holes are left out
  mutable std::size_t last_found_ = kNone;
  std::vector<Run> runs_;         // by part, each part's runs in the mapping's order
  std::vector<bool> part_taken_;  // by the index of a part's first run
};

}  // namespace corvane::settings
