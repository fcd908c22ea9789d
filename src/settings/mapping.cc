#include "settings/mapping.h"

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
  for (auto it = entries_.begin(); it != entries_.end(); ++it) index_.emplace(it->first, it);
}

void Mapping::set(std::string key, std::string value) {
  if (auto it = index_.find(key); it != index_.end()) {
    it->second->second = std::move(value);
    return;
  }
  entries_.emplace_back(key, std::move(value));
  index_.emplace(std::move(key), std::prev(entries_.end()));
}

const std::string* Mapping::find(std::string_view key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &it->second->second;
}

bool Mapping::erase(std::string_view key) {
  auto it = index_.find(key);
  if (it == index_.end()) return false;
  entries_.erase(it->second);
  index_.erase(it);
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
