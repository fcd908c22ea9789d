#include "settings/mapping.h"

#include <iterator>

namespace corvane::settings {

Mapping::Mapping(std::initializer_list<value_type> entries) {
  for (const auto& [key, value] : entries) set(key, value);
}

Mapping::Mapping(const Mapping& other) : entries_(other.entries_) {
  Reindex();
}

Mapping& Mapping::operator=(const Mapping& other) {
  if (this != &other) {
    entries_ = other.entries_;
    Reindex();
  }
  return *this;
}

void Mapping::Reindex() {
  index_.clear();
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    index_.emplace(std::string_view(it->first), it);
}

void Mapping::set(std::string key, std::string value) {
  // Keys that come in order (as from a generated file) go to the end without a search.
  const bool last = index_.empty() || std::prev(index_.end())->first < key;
  const auto at = last ? index_.end() : index_.lower_bound(key);
  if (at != index_.end() && at->first == key) {
    at->second->second = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  const auto added = std::prev(entries_.end());
  index_.emplace_hint(at, std::string_view(added->first), added);
}

const std::string* Mapping::find(std::string_view key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &it->second->second;
}

bool Mapping::erase(std::string_view key) {
  auto it = index_.find(key);
  if (it == index_.end()) return false;
  const Entries::iterator entry = it->second;
  index_.erase(it);  // first: its key is a view of the entry's
  entries_.erase(entry);
  return true;
}

void Mapping::clear() {
  entries_.clear();
  index_.clear();
}

bool operator==(const Mapping& a, const Mapping& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const std::string* other = b.find(key);
    if (other == nullptr || *other != value) return false;
  }
  return true;
}

}  // namespace corvane::settings
