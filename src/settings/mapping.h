// Settings mapping: the flat form of an INI settings file. Keys are "section.option" (lower case
// when loaded from a file); values are texts. The key "__filename" names the file the mapping
// was loaded from.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <list>
#include <string>
#include <string_view>
#include <utility>

#include "settings/hash_index.h"

namespace corvane::settings {

// The key that names the file a mapping was loaded from; the writer merges into that file.
inline constexpr std::string_view kFileNameKey = "__filename";

// An ordered text-to-text mapping. Iteration visits the entries in insertion order; setting a
// key that already exists changes its value and keeps its position. Lookups, insertions and
// erasures take constant time on average.
class Mapping {
 public:
  using value_type = std::pair<std::string, std::string>;
  using const_iterator = std::list<value_type>::const_iterator;

  Mapping() = default;
  Mapping(std::initializer_list<value_type> entries);
  Mapping(const Mapping& other);
  Mapping& operator=(const Mapping& other);
  Mapping(Mapping&&) noexcept = default;
  Mapping& operator=(Mapping&&) noexcept = default;

  // Adds the key at the end, or replaces the value of an existing key in place. Returns the
  // value as stored, valid until the key is erased.
  std::string* set(std::string key, std::string value);
  // The value of `key`, or nullptr when absent. Valid until the key is erased.
  const std::string* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Removes `key`; false when it was absent.
  bool erase(std::string_view key);
  void clear();

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // Equal when both hold the same keys with the same values, in any order.
  friend bool operator==(const Mapping& a, const Mapping& b);

 private:
  using Entries = std::list<value_type>;
  void Reindex();

  Entries entries_;
  // The entries by the hash of their key; a list keeps its nodes in place, so the entries are
  // found where they are.
  HashIndex<Entries::iterator> index_;
};

}  // namespace corvane::settings
