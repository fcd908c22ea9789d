// The keys of a mapping that a write of INI text has still to write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "settings/mapping.h"

namespace corvane::settings {

// The keys of `mapping` in its order, each pending until it is taken out, as written or as left
// out. The values stay in the mapping, which is never changed and must outlive this. Every
// operation but Keys() works in time proportional to what it returns, so a write is linear in
// the size of the mapping.
class PendingKeys {
 public:
  explicit PendingKeys(const Mapping& mapping);

  // The value of `key` while it is pending, else nullptr.
  const std::string* Find(std::string_view key) const;
  // The value of `key` once it has been taken out as written, else nullptr.
  const std::string* Written(std::string_view key) const;
  // Takes `key` out; nothing when it is not pending.
  void Take(std::string_view key, bool written);

  // The pending keys, in the mapping's order.
  std::vector<std::string_view> Keys() const;

  // Takes out, as written, the pending keys whose first part (the text before the first ".")
  // is `part`, and returns them with their values in the mapping's order.
  std::vector<std::pair<std::string_view, const std::string*>> TakeFirstPart(std::string_view part);

 private:
  enum class State { kPending, kWritten, kLeftOut };
  struct Entry {
    std::string_view key;
    const std::string* value;
    State state;
  };

  std::vector<Entry> entries_;                               // in the mapping's order
  std::unordered_map<std::string_view, std::size_t> index_;  // key -> entry
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_first_part_;
};

}  // namespace corvane::settings
