// WriteConfigFD, MergeConfig: a settings mapping as INI text, merged into the file it was loaded
// from.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/ini.h"
#include "settings/ini_lines.h"
#include "settings/ini_sink.h"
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
         key.find('\r') != std::string_view::npos || key.find('\n') != std::string_view::npos;
}

std::string Cat(std::string_view a, std::string_view b, std::string_view c) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out.append(a).append(b).append(c);
  return out;
}

// Appends `name`=`value`. Every further line of a multi-line value becomes a continuation line
// (a tab, then the line), so the value can neither end the option nor start a section or an
// option. Further lines that are empty or all white space are left out: they would be comment
// lines, which the loader skips anyway.
void AppendOption(IniSink* out, std::string_view name, std::string_view value) {
  out->Append(name);
  out->Append('=');
  std::string_view line;
  for (std::size_t pos = 0; pos < value.size();) {
    const bool first = pos == 0;
    pos = NextLine(value, pos, &line);
    if (!first) {
      if (Strip(line).empty()) continue;
      out->Append(kLineEnd);
      out->Append('\t');
    }
    out->Append(line);
  }
  out->Append(kLineEnd);
}

void AppendLine(IniSink* out, std::string_view line) {
  out->Append(line);
  out->Append(kLineEnd);
}

// The lines of the old text, the last one read kept: the line a skip stops at is read once,
// though the walk reads it again.
class OldLines {
 public:
  explicit OldLines(std::string_view text) : text_(text) {}

  std::size_t size() const { return text_.size(); }

  // The line that starts at `pos` (before the end) goes to *line; returns where the next one
  // starts.
  std::size_t Read(std::size_t pos, std::string_view* line) {
    if (pos != pos_) {
      pos_ = pos;
      next_ = NextLine(text_, pos, &line_);
    }
    *line = line_;
    return next_;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = SIZE_MAX, next_ = 0;
  std::string_view line_;
};

// Where the lines after the option line ending at `pos` stop continuing it: the first line
// that is a comment line or does not start with a space or a tab (or the end of the text).
std::size_t SkipContinuation(OldLines* old, std::size_t pos) {
  std::string_view line;
  while (pos < old->size()) {
    const std::size_t next = old->Read(pos, &line);
    if (!StartsWithBlank(line) || _iscommentline(line)) break;
    pos = next;
  }
  return pos;
}

// Where the next section line starts, from `pos` on (or the end of the text).
std::size_t SkipToSection(OldLines* old, std::size_t pos) {
  std::string_view line;
  while (pos < old->size()) {
    const std::size_t next = old->Read(pos, &line);
    if (WriterSectionName(line)) break;
    pos = next;
  }
  return pos;
}

// The section groups of the pending keys, as MakesXdict makes them (a group is a key up to its
// last ".", its member the rest), for lookups by lower-cased member.
class Groups {
 public:
  explicit Groups(const PendingKeys& pending) : pending_(pending) {
    for (std::size_t at = 0; at < pending.size(); ++at) {
      if (!pending.pending(at)) continue;
      const std::string_view key = pending.key(at);
      const std::size_t dot = key.rfind('.');
      if (dot == std::string_view::npos) continue;
      const std::string_view group = key.substr(0, dot), member = key.substr(dot + 1);
      if (groups_.empty() || Text(groups_.back()) != group)
        groups_.push_back(static_cast<std::uint32_t>(at));
      if (HasUpperCase(member)) lowered_.push_back(Cat(group, ".", ToLower(member)));
    }
    const auto by_text = [this](Group a, Group b) { return Text(a) < Text(b); };
    if (!std::is_sorted(groups_.begin(), groups_.end(), by_text))
      std::sort(groups_.begin(), groups_.end(), by_text);
    groups_.erase(std::unique(groups_.begin(), groups_.end(),
                              [this](Group a, Group b) { return Text(a) == Text(b); }),
                  groups_.end());
    std::sort(lowered_.begin(), lowered_.end());
  }

  bool Contains(std::string_view group) const {
    const auto at = std::partition_point(groups_.begin(), groups_.end(),
                                         [&](Group g) { return Text(g) < group; });
    return at != groups_.end() && Text(*at) == group;
  }

  // True when the group of `key` (up to its last ".") has a member that is the rest of `key`
  // in lower case. `found` tells whether the mapping holds `key` itself.
  bool IsMember(std::string_view key, bool found) const {
    return (found && !IsMisnamed(key)) || std::binary_search(lowered_.begin(), lowered_.end(), key);
  }

 private:
  // A group as the position of a pending entry whose key is in the group.
  using Group = std::uint32_t;

  static bool HasUpperCase(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  }
  std::string_view Text(Group group) const {
    const std::string_view key = pending_.key(group);
    return key.substr(0, key.rfind('.'));
  }

  const PendingKeys& pending_;
  std::vector<Group> groups_;         // sorted by text
  std::vector<std::string> lowered_;  // group "." member, for members with upper-case
                                      // letters; sorted
};

class Merger {
 public:
  // Misnamed keys must be taken out of `pending` first.
  Merger(PendingKeys* pending, IniSink* out) : pending_(pending), out_(out), groups_(*pending) {}

  // Walks the old file's lines, copying what stays and replacing the values of the options the
  // mapping holds. Written keys are taken out of the pending ones.
  void Walk(std::string_view text) {
    OldLines old(text);
    bool in_section = false;
    std::string lower_section;  // the current section's name, in lower case
    bool continuing = false;
    std::string_view line;
    std::size_t pos = 0;
    while (pos < old.size()) {
      const std::size_t next = old.Read(pos, &line);
      if (_iscommentline(line)) {
        continuing = false;
        AppendLine(out_, line);
        pos = next;
      } else if (const auto name = WriterSectionName(line)) {
        continuing = false;
        if (in_section) Flush(lower_section);
        if (std::string lower = ToLower(*name); groups_.Contains(lower)) {
          in_section = true;
          lower_section = std::move(lower);
          AppendLine(out_, line);
          pos = next;
        } else {
          // Dropped with everything up to the next section line; the current section stays.
          pos = SkipToSection(&old, next);
        }
      } else if (continuing && StartsWithBlank(line)) {
        AppendLine(out_, line);
        pos = next;
      } else if (in_section) {
        pos = next;
        const auto option = WriterOptionName(line);
        if (!option) continue;  // neither option nor comment inside a section: dropped
        continuing = true;
        WriteOption(line, *option, lower_section);
        // Options the mapping no longer holds are dropped with their continuation lines.
        pos = SkipContinuation(&old, pos);
      } else {
        AppendLine(out_, line);  // text before the first section
        pos = next;
      }
    }
  }

 private:
  // The option line `line`, named `option`, of the section `lower_section`: its key's value when
  // the option is a member of the section's group, the line as it is when the member is the key
  // of the mapping spelled otherwise, nothing when it is no member.
  void WriteOption(std::string_view line, std::string_view option,
                   const std::string& lower_section) {
    const std::string lower_option = ToLower(option);
    if (lower_option.find('.') != std::string::npos) return;  // a member is a key's last part
    key_.assign(lower_section).append(".").append(lower_option);
    const std::size_t at = pending_->Lookup(key_);
    if (!groups_.IsMember(key_, at != PendingKeys::kNone)) return;
    if (at == PendingKeys::kNone) {
      AppendLine(out_, line);
    } else if (pending_->pending(at)) {
      AppendOption(out_, option, pending_->value(at));
      pending_->Take(at, /*written=*/true);
    } else if (pending_->written(at)) {
      // The option occurs again (or its section is repeated): it gets the same value, so that a
      // later occurrence cannot override the one already written.
      AppendOption(out_, option, pending_->value(at));
    } else {
      AppendLine(out_, line);
    }
  }

  // Writes the pending keys of `lower_section`, then an empty line if any were written.
  void Flush(const std::string& lower_section) {
    const std::vector<std::size_t> due = pending_->TakeFirstPart(lower_section);
    for (const std::size_t at : due)
      AppendOption(out_, pending_->key(at).substr(lower_section.size() + 1), pending_->value(at));
    if (!due.empty()) out_->Append(kLineEnd);
  }

  PendingKeys* pending_;
  IniSink* out_;
  const Groups groups_;
  std::string key_;  // room for the key of an option line
};

// Writes every pending key as new sections; returns the misnamed count.
int WriteRemaining(PendingKeys* pending, IniSink* out, std::optional<std::string_view> sorted) {
  const auto by_key = [&](std::size_t a, std::size_t b) {
    return pending->key(a) < pending->key(b);
  };
  std::vector<std::size_t> order = pending->Pending();
  std::vector<std::size_t> members = order;  // order of the other keys of a section
  if (sorted) {
    std::sort(members.begin(), members.end(), by_key);
    if (sorted->starts_with('n')) {
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return numsort(pending->key(a), pending->key(b)) < 0;
      });
    } else {
      order = members;
    }
  }
  // The keys with a ".", by first part, each part's keys in the order of `members`.
  std::vector<std::size_t> by_section;
  for (const std::size_t at : members)
    if (pending->key(at).find('.') != std::string_view::npos) by_section.push_back(at);
  const auto by_part = [&](std::size_t a, std::size_t b) {
    return FirstPart(pending->key(a)) < FirstPart(pending->key(b));
  };
  std::stable_sort(by_section.begin(), by_section.end(), by_part);

  int misnamed = 0;
  for (const std::size_t at : order) {
    if (!pending->pending(at)) continue;  // written with an earlier key's section
    const std::string_view key = pending->key(at);
    if (key == kFileNameKey) {
      pending->Take(at, /*written=*/false);
      continue;
    }
    if (key.find('.') == std::string_view::npos) {
      ++misnamed;
      pending->Take(at, /*written=*/false);
      continue;
    }
    const std::string_view part = FirstPart(key);
    out->Append(kLineEnd);
    out->Append("[");
    out->Append(part);
    out->Append("]");
    out->Append(kLineEnd);
    AppendOption(out, key.substr(part.size() + 1), pending->value(at));
    pending->Take(at, /*written=*/true);
    const auto [first, last] = std::equal_range(by_section.begin(), by_section.end(), at, by_part);
    for (auto other = first; other != last; ++other) {
      if (!pending->pending(*other)) continue;
      AppendOption(out, pending->key(*other).substr(part.size() + 1), pending->value(*other));
      pending->Take(*other, /*written=*/true);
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

int MergeConfig(IniSink* out, const Mapping& mapping, std::string_view old_text,
                std::optional<std::string_view> sorted) {
  PendingKeys pending(mapping);
  int misnamed = 0;
  for (std::size_t at = 0; at < pending.size(); ++at) {
    if (!pending.pending(at)) continue;
    const std::string_view key = pending.key(at);
    if (key != kFileNameKey && key.find('.') != std::string_view::npos && IsMisnamed(key)) {
      pending.Take(at, /*written=*/false);
      ++misnamed;
    }
  }
  out->Reserve(RoomFor(mapping, old_text));
  Merger merger(&pending, out);
  merger.Walk(old_text);
  return misnamed + WriteRemaining(&pending, out, sorted);
}

int MergeConfig(std::string* out, const Mapping& mapping, std::string_view old_text,
                std::optional<std::string_view> sorted) {
  IniSink sink(out);
  return MergeConfig(&sink, mapping, old_text, sorted);
}

int WriteConfigFD(std::string* out, const Mapping* mapping,
                  std::optional<std::string_view> sorted) {
  const Mapping none;
  const Mapping& given = mapping != nullptr ? *mapping : none;
  if (const std::optional<std::string_view> filename = given.find(kFileNameKey)) {
    if (const auto text = ReadConfigFile(PathFromUtf8(*filename)))
      return MergeConfig(out, given, *text, sorted);
  }
  return MergeConfig(out, given, std::string_view(), sorted);
}

}  // namespace corvane::settings
