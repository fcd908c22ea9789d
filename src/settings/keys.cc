// Key helpers of the writer: the numeric-aware order and the section groups.

#include <algorithm>

#include "settings/ini.h"
#include "util/text.h"

namespace corvane::settings {

namespace {

// Empty when the text does not start with an ASCII digit.
std::string_view LeadingDigits(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  return s.substr(0, n);
}

// Compares two runs of decimal digits by value, however long they are.
int CompareNumbers(std::string_view a, std::string_view b) {
  // A run of zeros only gives npos, which min turns into the whole length: "000" and "0" both
  // become empty and compare equal.
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  // Without leading zeros the longer run is the larger number, and runs of equal length order as
  // texts: "007" against "12" is one digit against two, so -1.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return (c > 0) - (c < 0);
}

std::string Join(const std::vector<std::string_view>& parts, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < parts.size(); ++i) {
    if (i > from) out.push_back('.');
    out.append(parts[i]);
  }
  return out;
}

}  // namespace

// Only the leading digits count when both texts have them: "10.b" and "10.a" give 0, and the
// writer's stable sort keeps such keys in the order they had. Texts with leading digits come
// before the others.
int numsort(std::string_view a, std::string_view b) {
  const std::string_view da = LeadingDigits(a), db = LeadingDigits(b);
  if (!da.empty() && !db.empty()) return CompareNumbers(da, db);
  if (!da.empty()) return -1;
  if (!db.empty()) return 1;
  const int c = a.compare(b);
  return (c > 0) - (c < 0);
}

SectionGroups MakesXdict(const Mapping& mapping, std::optional<std::size_t> expected_dots) {
  SectionGroups groups;
  for (const auto& entry : mapping) {
    const std::string_view key = entry.first;
    if (key.find('.') == std::string_view::npos) continue;
    const std::vector<std::string_view> parts = Split(key, '.');
    const std::size_t n = parts.size();
    std::string group, member;
    // Without a usable `expected_dots` the split is at the last ".": "a.b.c" gives "a.b" and "c".
    // With 0 it gives "a" and "b.c".
    if (!expected_dots || *expected_dots > n) {
      group = Join(parts, 0, n - 1);
      member = std::string(parts[n - 1]);
    } else {
      group = Join(parts, 0, *expected_dots + 1);
      member = Join(parts, *expected_dots + 1, n);
    }
    groups[group].push_back(std::move(member));
  }
  return groups;
}

}  // namespace corvane::settings
