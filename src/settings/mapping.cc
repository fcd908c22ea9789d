/*
 * Keeps three structures in step: records in the arena, their addresses by position in records_,
 * and positions by key hash in index_. A lookup hashes the key and compares it with the decoded
 * records of the positions the table offers. Changing a value's size or erasing a key leaves the
 * old record in the arena and counts its bytes as unused. MaybeCompact weighs that count and may
 * replace all three structures, so set and erase call it last, once they are done with their views
 * and positions.
 */
#include "settings/mapping.h"

#include <algorithm>
#include <cstring>

#include "settings/key_hash.h"
#include "settings/record.h"

namespace corvane::settings {

namespace {

// Folds the high half into the low one. Different keys can share the 32 bits, which is why lookups
// also compare the key itself.
std::uint32_t HashOf(std::string_view key) {
  const std::uint64_t h = KeyHash(key);
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// The unused bytes a mapping keeps before it is made anew, however small it is.
constexpr std::size_t kMinUnused = std::size_t{64} << 10;

}  // namespace

Mapping::Entry Mapping::const_iterator::operator*() const {
  return mapping_->at(at_);
}

// A key given twice keeps its first position and takes the last value.
Mapping::Mapping(std::initializer_list<value_type> entries) {
  for (const auto& [key, value] : entries) set(key, value);
}

Mapping::Mapping(const Mapping& other) {
  AddAll(other);
}

Mapping& Mapping::operator=(const Mapping& other) {
  // Without this check, assigning a mapping to itself would clear the source before copying it.
  if (this != &other) {
    clear();
    AddAll(other);
  }
  return *this;
}

// The counts are exchanged for 0 because moving a plain number leaves it unchanged, and the
// emptied source would still report bytes.
Mapping::Mapping(Mapping&& other) noexcept
    : arena_(std::move(other.arena_)),
      records_(std::move(other.records_)),
      index_(std::move(other.index_)),
      live_bytes_(std::exchange(other.live_bytes_, 0)),
      unused_bytes_(std::exchange(other.unused_bytes_, 0)) {}

Mapping& Mapping::operator=(Mapping&& other) noexcept {
  if (this != &other) {
    arena_ = std::move(other.arena_);
    records_ = std::move(other.records_);
    index_ = std::move(other.index_);
    live_bytes_ = std::exchange(other.live_bytes_, 0);
    unused_bytes_ = std::exchange(other.unused_bytes_, 0);
  }
  return *this;
}

void Mapping::AddAll(const Mapping& other) {
  // Without holes the positions stay the same, and so may the table.
  const bool same_positions = other.positions() == other.size();
  if (same_positions) index_ = other.index_;
  for (std::size_t position = 0; position < other.positions(); ++position) {
    if (!other.live(position)) continue;
    const Entry entry = other.at(position);
    // The copied table already holds this position, so only the record is added; Add would insert
    // the entry a second time.
    if (same_positions) {
      records_.push_back(Record(entry.first, entry.second));
      live_bytes_ += RecordSize(entry.first, entry.second);
    } else {
      // Closes the holes: live positions 0 and 2 become 0 and 1, so the table has to be filled
      // with the new numbers.
      Add(HashOf(entry.first), entry.first, entry.second);
    }
  }
}

const char* Mapping::Record(std::string_view key, std::string_view value) {
  char* at = arena_.Allocate(RecordSize(key, value));
  EncodeRecord(at, key, value);
  return at;
}

// Does not look for the key, so a caller must have ruled out a duplicate. The record goes in
// first, as its position is taken from the new size.
void Mapping::Add(std::uint32_t hash, std::string_view key, std::string_view value) {
  records_.push_back(Record(key, value));
  index_.Insert(hash, static_cast<std::uint32_t>(records_.size() - 1));
  live_bytes_ += RecordSize(key, value);
}

std::size_t Mapping::position_of(std::string_view key) const {
  const std::uint32_t at = index_.Find(
      HashOf(key), [&](std::uint32_t at) { return DecodeRecord(records_[at]).first == key; });
  return at == EntryIndex::kNone ? kNoPosition : at;
}

std::optional<std::string_view> Mapping::find(std::string_view key) const {
  const std::size_t at = position_of(key);
  if (at == kNoPosition) return std::nullopt;
  return DecodeRecord(records_[at]).second;
}

void Mapping::set(std::string_view key, std::string_view value) {
  const std::uint32_t hash = HashOf(key);
  const std::uint32_t at =
      index_.Find(hash, [&](std::uint32_t at) { return DecodeRecord(records_[at]).first == key; });
  if (at == EntryIndex::kNone) return Add(hash, key, value);
  const auto [old_key, old_value] = DecodeRecord(records_[at]);
  if (value.size() == old_value.size()) {
    // The same size: the record keeps its place (the value may be a view of itself).
    if (!value.empty())
      std::memmove(const_cast<char*>(old_value.data()), value.data(), value.size());
    // No bytes became unused, so the counts stand and there is nothing to compact.
    return;
  }
  const std::size_t old_size = RecordSize(old_key, old_value);
  // The new record is made before the old one goes, as the texts may be views of it.
  records_[at] = Record(key, value);
  live_bytes_ = live_bytes_ - old_size + RecordSize(key, value);
  unused_bytes_ += old_size;
  MaybeCompact();
}

bool Mapping::erase(std::string_view key) {
  std::uint32_t found = EntryIndex::kNone;
  // The table reports only whether it erased something, so the comparison also notes the position,
  // needed below to turn the record into a hole.
  const bool erased = index_.Erase(HashOf(key), [&](std::uint32_t at) {
    if (DecodeRecord(records_[at]).first != key) return false;
    found = at;
    return true;
  });
  if (!erased) return false;
  const auto [old_key, old_value] = DecodeRecord(records_[found]);
  const std::size_t old_size = RecordSize(old_key, old_value);
  live_bytes_ -= old_size;
  // The hole keeps its slot in records_, so the size of one address is counted with the record.
  unused_bytes_ += old_size + sizeof(const char*);
  records_[found] = nullptr;
  MaybeCompact();
  return true;
}

void Mapping::MaybeCompact() {
  // Unused bytes must exceed both the live bytes and 64 KiB: with 10 KiB live, 60 KiB unused
  // stays, while with 100 KiB live it takes more than 100 KiB. Small mappings are thus not copied
  // over and over.
  if (unused_bytes_ <= std::max(live_bytes_, kMinUnused)) return;
  Mapping anew;
  anew.index_.Reserve(size());
  anew.AddAll(*this);
  *this = std::move(anew);
}

void Mapping::clear() {
  *this = Mapping();
}

// Keys are unique within a mapping, so with equal sizes, finding each entry of `a` in `b` leaves
// no room for an extra key in `b`.
bool operator==(const Mapping& a, const Mapping& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const std::optional<std::string_view> other = b.find(key);
    if (!other || *other != value) return false;
  }
  return true;
}

}  // namespace corvane::settings
