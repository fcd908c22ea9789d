// Settings mapping: the flat form of an INI settings file. Keys are "section.option" (lower case
// when loaded from a file); values are texts. The key "__filename" names the file the mapping
// was loaded from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/arena.h"
#include "settings/entry_index.h"
#include "settings/record.h"
#include "settings/record_list.h"

namespace corvane::settings {

// The key that names the file a mapping was loaded from; the writer merges into that file.
inline constexpr std::string_view kFileNameKey = "__filename";

// An ordered text-to-text mapping. Iteration visits the entries in insertion order; setting a
// key that already exists changes its value and keeps its position. Lookups, insertions and
// erasures take constant time on average.
//
// The keys and values are kept as records (record.h) in one arena, the entries as the records'
// addresses in insertion order, and the lookup table as eight bytes a slot: an entry of a short
// key and value takes some 20 bytes beside its text. A changed value takes a new record; an
// erased entry leaves a hole; once the records and holes left behind outweigh the entries that
// are there, the mapping is made anew without them. Views of keys and values and positions are
// therefore valid until the mapping next changes.
class Mapping {
 public:
  // An entry as given to the constructor.
  using value_type = std::pair<std::string, std::string>;

  // An entry as iteration shows it: views of its key and value.
  struct Entry {
    std::string_view first;   // the key
    std::string_view second;  // the value

    // Equal to a pair of texts with the same key and value.
    template <class Pair>
    requires requires(const Pair& p) {
      std::string_view(p.first);
      std::string_view(p.second);
    }
    friend bool operator==(const Entry& a, const Pair& b) {
      return a.first == std::string_view(b.first) && a.second == std::string_view(b.second);
    }
  };

  // Visits the entries in insertion order.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using reference = Entry;
    struct pointer {
      Entry entry;
      const Entry* operator->() const { return &entry; }
    };

    const_iterator() = default;
    Entry operator*() const;
    pointer operator->() const { return pointer{**this}; }
    const_iterator& operator++() {
      ++at_;
      SkipHoles();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.at_ == b.at_;
    }

   private:
    friend class Mapping;
    const_iterator(const Mapping* mapping, std::size_t at) : mapping_(mapping), at_(at) {
      SkipHoles();
    }
    void SkipHoles() {
      while (at_ < mapping_->positions() && !mapping_->live(at_)) ++at_;
    }

    const Mapping* mapping_ = nullptr;
    std::size_t at_ = 0;
  };

  static constexpr std::size_t kNoPosition = SIZE_MAX;

  Mapping() = default;
  Mapping(std::initializer_list<value_type> entries);
  Mapping(const Mapping& other);
  Mapping& operator=(const Mapping& other);
  // The source is left empty.
  Mapping(Mapping&& other) noexcept;
  Mapping& operator=(Mapping&& other) noexcept;

  // Adds the key at the end, or replaces the value of an existing key in place. The key and
  // the value may be views of this mapping's own texts.
  void set(std::string_view key, std::string_view value);
  // The value of `key`, or nothing when absent.
  std::optional<std::string_view> find(std::string_view key) const;
  bool contains(std::string_view key) const { return position_of(key) != kNoPosition; }
  // Removes `key`; false when it was absent.
  bool erase(std::string_view key);
  void clear();

  std::size_t size() const { return index_.size(); }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, positions()); }

  // Positions number the entries in insertion order from 0, with the holes erased entries
  // leave: positions() of them, each either an entry's (live) or a hole.
  std::size_t positions() const { return records_.size(); }
  bool live(std::size_t position) const { return records_[position] != nullptr; }
  // The entry at a live position.
  Entry at(std::size_t position) const {
    const auto [key, value] = DecodeRecord(records_[position]);
    return Entry{key, value};
  }
  // The position of `key`, or kNoPosition.
  std::size_t position_of(std::string_view key) const;

  // Equal when both hold the same keys with the same values, in any order.
  friend bool operator==(const Mapping& a, const Mapping& b);

 private:
  // Adds a key known to be absent, with its hash.
  void Add(std::uint32_t hash, std::string_view key, std::string_view value);
  // A record of `key` and `value` in the arena.
  const char* Record(std::string_view key, std::string_view value);
  // Makes the mapping anew, without holes and unused records, when they outweigh the entries.
  void MaybeCompact();
  // Adds the entries of `other` to this mapping, which is empty.
  void AddAll(const Mapping& other);

  Arena arena_;
  RecordList records_;            // by position; nullptr: a hole
  EntryIndex index_;              // positions by the hash of their key
  std::size_t live_bytes_ = 0;    // the records of the entries
  std::size_t unused_bytes_ = 0;  // the records replaced or erased, and the holes
};

}  // namespace corvane::settings
