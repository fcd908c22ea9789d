#include "settings/pending_keys.h"

#include <algorithm>
#include <optional>

namespace corvane::settings {

namespace {

// The text before the first "." of a key, or nothing when it has none.
std::optional<std::string_view> FirstPartOf(std::string_view key) {
  const std::size_t dot = key.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return key.substr(0, dot);
}

}  // namespace

PendingKeys::PendingKeys(const Mapping& mapping) : mapping_(mapping) {
  entries_.reserve(mapping.size());
  for (const auto& [key, value] : mapping) entries_.push_back(Entry{key, &value, State::kPending});

  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const auto part = FirstPartOf(entries_[i].key);
    if (!part) continue;
    if (!runs_.empty() && runs_.back().end == i && runs_.back().part == *part)
      ++runs_.back().end;
    else
      runs_.push_back(Run{i, i + 1, *part});
  }
  const auto by_part = [](const Run& a, const Run& b) { return a.part < b.part; };
  if (!std::is_sorted(runs_.begin(), runs_.end(), by_part))
    std::stable_sort(runs_.begin(), runs_.end(), by_part);
  part_taken_.assign(runs_.size(), false);
}

std::size_t PendingKeys::SlotOf(const std::string* value) const {
  const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
  return static_cast<std::size_t>((address * 0x9e3779b97f4a7c15ULL) >> shift_);
}

void PendingKeys::IndexValues() const {
  int bits = 1;
  while ((std::size_t{1} << bits) < 2 * entries_.size()) ++bits;
  shift_ = 64 - bits;
  by_value_.assign(std::size_t{1} << bits, 0);
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = SlotOf(entries_[i].value);
    while (by_value_[slot] != 0) slot = (slot + 1) & (by_value_.size() - 1);
    by_value_[slot] = i + 1;
  }
}

std::size_t PendingKeys::Lookup(std::string_view key) const {
  const std::size_t next = last_found_ + 1;  // 0 before the first
  if (next < entries_.size() && entries_[next].key == key) return last_found_ = next;
  const std::string* value = mapping_.find(key);
  if (value == nullptr) return kNone;
  if (by_value_.empty()) IndexValues();
  for (std::size_t slot = SlotOf(value); by_value_[slot] != 0;
       slot = (slot + 1) & (by_value_.size() - 1)) {
    const std::size_t at = by_value_[slot] - 1;
    if (entries_[at].value == value) return last_found_ = at;
  }
  return kNone;
}

void PendingKeys::Take(std::size_t at, bool written) {
  if (entries_[at].state == State::kPending)
    entries_[at].state = written ? State::kWritten : State::kLeftOut;
}

std::vector<std::size_t> PendingKeys::Pending() const {
  std::vector<std::size_t> pending;
  for (std::size_t at = 0; at < entries_.size(); ++at)
    if (entries_[at].state == State::kPending) pending.push_back(at);
  return pending;
}

std::vector<std::size_t> PendingKeys::TakeFirstPart(std::string_view part) {
  std::vector<std::size_t> taken;
  const auto [first, last] =
      std::equal_range(runs_.begin(), runs_.end(), Run{0, 0, part},
                       [](const Run& a, const Run& b) { return a.part < b.part; });
  if (first == last) return taken;
  // Every key of the part is taken by the first call: later ones have nothing to look through.
  const std::size_t first_run = static_cast<std::size_t>(first - runs_.begin());
  if (part_taken_[first_run]) return taken;
  part_taken_[first_run] = true;
  for (auto run = first; run != last; ++run) {
    for (std::uint32_t at = run->begin; at < run->end; ++at) {
      if (entries_[at].state != State::kPending) continue;
      entries_[at].state = State::kWritten;
      taken.push_back(at);
    }
  }
  return taken;
}

}  // namespace corvane::settings
