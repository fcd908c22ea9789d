/*
 * Tracks which entries of a mapping still need writing, by one state per position. The constructor
 * marks live entries pending and groups neighbours with the same first part into runs sorted by
 * part, which TakeFirstPart then searches. Lookup turns a key into a position for Take. An entry
 * leaves the pending state once and never returns to it.
 */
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
  states_.resize(mapping.positions(), State::kLeftOut);
  std::optional<std::string_view> run_part;  // the part of the last run while it can grow
  for (std::uint32_t i = 0; i < states_.size(); ++i) {
    if (!mapping.live(i)) {
      // A hole only lengthens a run that is still open; holes before the first run or after a key
      // without a dot belong to none.
      if (run_part) ++runs_.back().end;
      continue;
    }
    states_[i] = State::kPending;
    const auto part = FirstPartOf(key(i));
    // Keys a.x, a.y, b, a.z give the runs [0,2) and [3,4): b has no part, so it closes the first
    // run.
    if (part && run_part == part) {
      ++runs_.back().end;
    } else if (part) {
      runs_.push_back(Run{i, i + 1});
    }
    run_part = part;
  }
  const auto by_part = [this](const Run& a, const Run& b) { return PartOf(a) < PartOf(b); };
  // Stability keeps the runs of one part in position order, which TakeFirstPart relies on for its
  // result.
  if (!std::is_sorted(runs_.begin(), runs_.end(), by_part))
    std::stable_sort(runs_.begin(), runs_.end(), by_part);
  part_taken_.assign(runs_.size(), false);
}

std::string_view PendingKeys::PartOf(const Run& run) const {
  const std::string_view first = key(run.begin);
  // A run begins at a live entry with a dotted key, so this neither reads a hole nor misses the
  // dot.
  return first.substr(0, first.find('.'));
}

std::size_t PendingKeys::Lookup(std::string_view key) const {
  const std::size_t next = last_found_ + 1;  // 0 before the first
  // The live test must come before key(next), which may not be asked for a hole. A failed lookup
  // leaves last_found_ alone, so the next one still tries the same successor.
  if (next < size() && mapping_.live(next) && this->key(next) == key) return last_found_ = next;
  const std::size_t at = mapping_.position_of(key);
  if (at == Mapping::kNoPosition) return kNone;
  return last_found_ = at;
}

void PendingKeys::Take(std::size_t at, bool written) {
  if (states_[at] == State::kPending) states_[at] = written ? State::kWritten : State::kLeftOut;
}

std::vector<std::size_t> PendingKeys::Pending() const {
  std::vector<std::size_t> pending;
  for (std::size_t at = 0; at < states_.size(); ++at)
    if (states_[at] == State::kPending) pending.push_back(at);
  return pending;
}

std::vector<std::size_t> PendingKeys::TakeFirstPart(std::string_view part) {
  std::vector<std::size_t> taken;
  const auto first = std::partition_point(runs_.begin(), runs_.end(),
                                          [&](const Run& run) { return PartOf(run) < part; });
  if (first == runs_.end() || PartOf(*first) != part) return taken;
  // Every key of the part is taken by the first call: later ones have nothing to look through.
  const std::size_t first_run = static_cast<std::size_t>(first - runs_.begin());
  if (part_taken_[first_run]) return taken;
  part_taken_[first_run] = true;
  for (auto run = first; run != runs_.end() && PartOf(*run) == part; ++run) {
    for (std::uint32_t at = run->begin; at < run->end; ++at) {
      // Skips holes as well as entries that Take has already settled.
      if (states_[at] != State::kPending) continue;
      states_[at] = State::kWritten;
      taken.push_back(at);
    }
  }
  return taken;
}

}  // namespace corvane::settings
