// WriteConfigFD: a settings mapping as INI text, merged into the file it was loaded from.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "settings/ini.h"
#include "settings/ini_lines.h"
#include "util/file.h"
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

class Merger {
 public:
  Merger(Mapping* copy, std::string* out) : copy_(copy), out_(out), groups_(MakesXdict(*copy)) {}

  // Walks the old file's lines, copying what stays and replacing the values of the options the
  // mapping holds. Written keys leave the copy.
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
        if (groups_.contains(ToLower(*name))) {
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
        if (IsMember(lower_section, lower_option)) {
          const std::string key = lower_section + "." + lower_option;
          if (const std::string* value = copy_->find(key)) {
            Emit(*option, key, *value);
          } else if (auto it = written_.find(key); it != written_.end()) {
            // The option occurs again (or its section is repeated): it gets the same value, so
            // that a later occurrence cannot override the one already written.
            AppendOption(out_, *option, it->second);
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
  bool IsMember(const std::string& group, const std::string& option) const {
    auto it = groups_.find(group);
    if (it == groups_.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const std::string& m) { return ToLower(m) == option; });
  }

  // Writes `name`=value for `key` and takes the key out of the copy.
  void Emit(std::string_view name, const std::string& key, const std::string& value) {
    AppendOption(out_, name, value);
    written_[key] = value;
    copy_->erase(key);
  }

  // Writes the copy's remaining keys of `lower_section`, then an empty line if any were written.
  void Flush(const std::string& lower_section) {
    std::vector<std::pair<std::string, std::string>> due;
    for (const auto& [key, value] : *copy_) {
      if (key.find('.') != std::string::npos && FirstPart(key) == lower_section)
        due.emplace_back(key, value);
    }
    for (const auto& [key, value] : due)
      Emit(std::string_view(key).substr(lower_section.size() + 1), key, value);
    if (!due.empty()) out_->append(kLineEnd);
  }

  Mapping* copy_;
  std::string* out_;
  SectionGroups groups_;
  std::map<std::string, std::string> written_;  // key -> value written by this merge
};

// Writes every key left in `copy` as new sections; returns the misnamed count.
int WriteRemaining(Mapping* copy, std::string* out, std::optional<std::string_view> sorted) {
  std::vector<std::string> order;
  for (const auto& entry : *copy) order.push_back(entry.first);
  std::vector<std::string> members = order;  // order of the other keys of a section
  if (sorted) {
    std::sort(members.begin(), members.end());
    if (sorted->starts_with('n')) {
      std::stable_sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        return numsort(a, b) < 0;
      });
    } else {
      order = members;
    }
  }
  std::map<std::string_view, std::vector<std::string_view>, std::less<>> by_section;
  for (const std::string& key : members) {
    if (key.find('.') != std::string::npos) by_section[FirstPart(key)].push_back(key);
  }

  int misnamed = 0;
  for (const std::string& key : order) {
    const std::string* value = copy->find(key);
    if (value == nullptr) continue;  // written with an earlier key's section
    if (key == kFileNameKey) {
      copy->erase(key);
      continue;
    }
    if (key.find('.') == std::string::npos) {
      ++misnamed;
      copy->erase(key);
      continue;
    }
    const std::string_view part = FirstPart(key);
    out->append(kLineEnd);
    out->append("[").append(part).append("]").append(kLineEnd);
    AppendOption(out, std::string_view(key).substr(part.size() + 1), *value);
    copy->erase(key);
    for (std::string_view other : by_section[part]) {
      if (const std::string* v = copy->find(other)) {
        AppendOption(out, other.substr(part.size() + 1), *v);
        copy->erase(other);
      }
    }
  }
  return misnamed;
}

}  // namespace

int WriteConfigFD(std::string* out, const Mapping* mapping,
                  std::optional<std::string_view> sorted) {
  Mapping copy = mapping != nullptr ? *mapping : Mapping{};
  int misnamed = 0;
  std::vector<std::string> bad;
  for (const auto& entry : copy) {
    if (entry.first != kFileNameKey && entry.first.find('.') != std::string::npos &&
        IsMisnamed(entry.first))
      bad.push_back(entry.first);
  }
  for (const std::string& key : bad) copy.erase(key);
  misnamed += static_cast<int>(bad.size());

  if (const std::string* filename = copy.find(kFileNameKey)) {
    const auto text = ReadFileText(PathFromUtf8(*filename));
    if (text) {
      Merger merger(&copy, out);
      merger.Walk(SplitLines(*text));
    }
  }
  return misnamed + WriteRemaining(&copy, out, sorted);
}

}  // namespace corvane::settings
