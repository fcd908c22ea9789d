// WriteConfigFD, MergeConfig: a settings mapping as INI text, merged into the file it was loaded
// from.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "settings/ini.h"
#include "settings/ini_lines.h"
#include "settings/pending_keys.h"
#include "util/path_text.h"
#include "util/text.h"

namespace corvane::settings {

namespace {

// The text before the first "." of a key (the whole key when it has none).
std::string_view FirstPart(std::string_view key) {
  return key.substr(0, key.find('.'));
}

// A key that cannot be written as an option of a section: no ".", an empty section or option
// part, or a line break (which would let the key add lines to the file).
bool IsMisnamed(std::string_view key) {
  const std::size_t dot = key.find('.');
  return dot == std::string_view::npos || dot == 0 || dot + 1 == key.size() ||
         key.find_first_of("\r\n") != std::string_view::npos;
}

// Appends `name`=`value`. Every further line of a multi-line value becomes a continuation line
// (a tab, then the line), so the value can neither end the option nor start a section or an
// option. Further lines that are empty or all white space are left out: they would be comment
// lines, which the loader skips anyway.
void AppendOption(std::string* out, std::string_view name, std::string_view value) {
  out->append(name);
  out->push_back('=');
  const std::vector<std::string_view> lines = SplitLines(value);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      if (Strip(lines[i]).empty()) continue;
      out->append(kLineEnd);
      out->push_back('\t');
    }
    out->append(lines[i]);
  }
  out->append(kLineEnd);
}

void AppendLine(std::string* out, std::string_view line) {
  out->append(line);
  out->append(kLineEnd);
}

// Index just past the continuation lines that follow old[i]: lines starting with a space or a
// tab, up to the first comment line, section line or other line.
std::size_t SkipContinuation(const std::vector<std::string_view>& old, std::size_t i) {
  std::size_t j = i + 1;
  while (j < old.size() && StartsWithBlank(old[j]) && !_iscommentline(old[j])) ++j;
  return j;
}

// The lower-cased members of each section group of the pending keys, as MakesXdict splits them:
// the group is the key up to its last ".", the member the rest.
class Groups {
 public:
  explicit Groups(const PendingKeys& pending) {
    for (std::string_view key : pending.Keys()) {
      const std::size_t dot = key.rfind('.');
      if (dot == std::string_view::npos) continue;
      members_[key.substr(0, dot)].insert(ToLower(key.substr(dot + 1)));
    }
  }

  bool Contains(std::string_view group) const { return members_.contains(group); }
  bool IsMember(std::string_view group, const std::string& lower_option) const {
    auto it = members_.find(group);
    return it != members_.end() && it->second.contains(lower_option);
  }

 private:
  std::unordered_map<std::string_view, std::unordered_set<std::string>> members_;
};

class Merger {
 public:
  Merger(PendingKeys* pending, std::string* out)
      : pending_(pending), out_(out), groups_(*pending) {}

  // Walks the old file's lines, copying what stays and replacing the values of the options the
  // mapping holds. Written keys are taken out of the pending ones.
  void Walk(const std::vector<std::string_view>& old) {
    std::optional<std::string> section;  // as written in the file
    bool continuing = false;
    std::size_t i = 0;
    while (i < old.size()) {
      const std::string_view line = old[i];
      if (_iscommentline(line)) {
        continuing = false;
        AppendLine(out_, line);
        ++i;
      } else if (const auto name = WriterSectionName(line)) {
        continuing = false;
        if (section) Flush(ToLower(*section));
        if (groups_.Contains(ToLower(*name))) {
          section = std::string(*name);
          AppendLine(out_, line);
          ++i;
        } else {
          // Dropped with everything up to the next section line; the current section stays.
          ++i;
          while (i < old.size() && !WriterSectionName(old[i])) ++i;
        }
      } else if (continuing && StartsWithBlank(line)) {
        AppendLine(out_, line);
        ++i;
      } else if (section) {
        const auto option = WriterOptionName(line);
        if (!option) {
          ++i;  // neither option nor comment inside a section: dropped
          continue;
        }
        continuing = true;
        const std::string lower_section = ToLower(*section);
        const std::string lower_option = ToLower(*option);
        const std::size_t next = SkipContinuation(old, i);
        if (groups_.IsMember(lower_section, lower_option)) {
          const std::string key = lower_section + "." + lower_option;
          if (const std::string* value = pending_->Find(key)) {
            AppendOption(out_, *option, *value);
            pending_->Take(key, /*written=*/true);
          } else if (const std::string* written = pending_->Written(key)) {
            // The option occurs again (or its section is repeated): it gets the same value, so
            // that a later occurrence cannot override the one already written.
            AppendOption(out_, *option, *written);
          } else {
            AppendLine(out_, line);
          }
        }
        // Options the mapping no longer holds are dropped with their continuation lines.
        i = next;
      } else {
        AppendLine(out_, line);  // text before the first section
        ++i;
      }
    }
  }

 private:
  // Writes the pending keys of `lower_section`, then an empty line if any were written.
  void Flush(const std::string& lower_section) {
    const auto due = pending_->TakeFirstPart(lower_section);
    for (const auto& [key, value] : due)
      AppendOption(out_, key.substr(lower_section.size() + 1), *value);
    if (!due.empty()) out_->append(kLineEnd);
  }

  PendingKeys* pending_;
  std::string* out_;
  const Groups groups_;
};

// Writes every pending key as new sections; returns the misnamed count.
int WriteRemaining(PendingKeys* pending, std::string* out, std::optional<std::string_view> sorted) {
  std::vector<std::string_view> order = pending->Keys();
  std::vector<std::string_view> members = order;  // order of the other keys of a section
  if (sorted) {
    std::sort(members.begin(), members.end());
    if (sorted->starts_with('n')) {
      std::stable_sort(order.begin(), order.end(),
                       [](std::string_view a, std::string_view b) { return numsort(a, b) < 0; });
    } else {
      order = members;
    }
  }
  std::unordered_map<std::string_view, std::vector<std::string_view>> by_section;
  for (std::string_view key : members) {
    if (key.find('.') != std::string_view::npos) by_section[FirstPart(key)].push_back(key);
  }

  int misnamed = 0;
  for (std::string_view key : order) {
    const std::string* value = pending->Find(key);
    if (value == nullptr) continue;  // written with an earlier key's section
    if (key == kFileNameKey) {
      pending->Take(key, /*written=*/false);
      continue;
    }
    if (key.find('.') == std::string_view::npos) {
      ++misnamed;
      pending->Take(key, /*written=*/false);
      continue;
    }
    const std::string_view part = FirstPart(key);
    out->append(kLineEnd);
    out->append("[").append(part).append("]").append(kLineEnd);
    AppendOption(out, key.substr(part.size() + 1), *value);
    pending->Take(key, /*written=*/true);
    for (std::string_view other : by_section[part]) {
      if (const std::string* v = pending->Find(other)) {
        AppendOption(out, other.substr(part.size() + 1), *v);
        pending->Take(other, /*written=*/true);
      }
    }
  }
  return misnamed;
}

// The bytes a write of `mapping` merged into `old_text` may take, or a little more: room made
// once, so that the text does not grow by copies. Room that stays unused is never touched.
std::size_t RoomFor(const Mapping& mapping, std::string_view old_text) {
  std::size_t room = old_text.size();
  for (const auto& [key, value] : mapping) room += key.size() + value.size() + 8;
  return room;
}

}  // namespace

int MergeConfig(std::string* out, const Mapping& mapping, std::string_view old_text,
                std::optional<std::string_view> sorted) {
  PendingKeys pending(mapping);
  int misnamed = 0;
  for (std::string_view key : pending.Keys()) {
    if (key != kFileNameKey && key.find('.') != std::string_view::npos && IsMisnamed(key)) {
      pending.Take(key, /*written=*/false);
      ++misnamed;
    }
  }
  out->reserve(out->size() + RoomFor(mapping, old_text));
  Merger merger(&pending, out);
  merger.Walk(SplitLines(old_text));
  return misnamed + WriteRemaining(&pending, out, sorted);
}

int WriteConfigFD(std::string* out, const Mapping* mapping,
                  std::optional<std::string_view> sorted) {
  const Mapping none;
  const Mapping& given = mapping != nullptr ? *mapping : none;
  if (const std::string* filename = given.find(kFileNameKey)) {
    if (const auto text = ReadConfigFile(PathFromUtf8(*filename)))
      return MergeConfig(out, given, *text, sorted);
  }
  return MergeConfig(out, given, std::string_view(), sorted);
}

}  // namespace corvane::settings
