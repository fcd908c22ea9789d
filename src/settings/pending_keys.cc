#include "settings/pending_keys.h"

namespace corvane::settings {

PendingKeys::PendingKeys(const Mapping& mapping) {
  entries_.reserve(mapping.size());
  index_.reserve(mapping.size());
  for (const auto& [key, value] : mapping) {
    const std::size_t at = entries_.size();
    entries_.push_back(Entry{key, &value, State::kPending});
    index_.emplace(key, at);
    if (const std::size_t dot = std::string_view(key).find('.'); dot != std::string_view::npos)
      by_first_part_[std::string_view(key).substr(0, dot)].push_back(at);
  }
}

const std::string* PendingKeys::Find(std::string_view key) const {
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  const Entry& entry = entries_[it->second];
  return entry.state == State::kPending ? entry.value : nullptr;
}

const std::string* PendingKeys::Written(std::string_view key) const {
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  const Entry& entry = entries_[it->second];
  return entry.state == State::kWritten ? entry.value : nullptr;
}

void PendingKeys::Take(std::string_view key, bool written) {
  auto it = index_.find(key);
  if (it == index_.end()) return;
  Entry& entry = entries_[it->second];
  if (entry.state == State::kPending) entry.state = written ? State::kWritten : State::kLeftOut;
}

std::vector<std::string_view> PendingKeys::Keys() const {
  std::vector<std::string_view> keys;
  for (const Entry& entry : entries_)
    if (entry.state == State::kPending) keys.push_back(entry.key);
  return keys;
}

std::vector<std::pair<std::string_view, const std::string*>> PendingKeys::TakeFirstPart(
    std::string_view part) {
  std::vector<std::pair<std::string_view, const std::string*>> taken;
  auto it = by_first_part_.find(part);
  if (it == by_first_part_.end()) return taken;
  for (const std::size_t at : it->second) {
    Entry& entry = entries_[at];
    if (entry.state != State::kPending) continue;
    entry.state = State::kWritten;
    taken.emplace_back(entry.key, entry.value);
  }
  // Every key of the part is taken now: later calls have nothing to look through.
  by_first_part_.erase(it);
  return taken;
}

}  // namespace corvane::settings
