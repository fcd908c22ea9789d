#include "settings/mapping.h"

#include <iterator>

#include "settings/key_hash.h"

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
  index_.Clear();
  index_.Reserve(entries_.size());
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    index_.Insert(KeyHash(it->first), it);
}

std::string* Mapping::set(std::string key, std::string value) {
  const std::uint64_t h = KeyHash(key);
  const auto same = [&](Entries::iterator it) { return it->first == key; };
  if (const Entries::iterator* at = index_.Find(h, same)) {
    (*at)->second = std::move(value);
    return &(*at)->second;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  index_.Insert(h, std::prev(entries_.end()));
  return &entries_.back().second;
}

const std::string* Mapping::find(std::string_view key) const {
  const Entries::iterator* at =
      index_.Find(KeyHash(key), [&](Entries::iterator it) { return it->first == key; });
  return at == nullptr ? nullptr : &(*at)->second;
}

bool Mapping::erase(std::string_view key) {
  Entries::iterator entry;
  const bool found = index_.Erase(KeyHash(key), [&](Entries::iterator it) {
    if (it->first != key) return false;
    entry = it;
    return true;
  });
  if (!found) return false;
  entries_.erase(entry);
  return true;
}

void Mapping::clear() {
  entries_.clear();
  index_.Clear();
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
