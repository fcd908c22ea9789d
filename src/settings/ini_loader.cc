// LoadConfig, LoadConfigString, LoadSingleConfig: INI text into settings mappings.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <vector>

#include "settings/ini.h"
#include "settings/ini_lines.h"
#include "util/path_text.h"
#include "util/text.h"

namespace corvane::settings {

namespace {

constexpr int kMaxReplacementDepth = 10;
// Bytes that replacements may produce in one load, over all values and passes; this bounds
// the work of values whose replacements multiply.
constexpr std::size_t kReplacementBudget = 64u << 20;
// The budget of one load: a small multiple of the text's size, at least 64 KiB, at most
// kReplacementBudget, so a short text cannot make the loader allocate far more than it reads.
std::size_t ReplacementBudget(std::size_t text_size) {
  constexpr std::size_t kFloor = std::size_t{64} << 10;
  constexpr std::size_t kPerByte = 16;
  if (text_size >= kReplacementBudget / kPerByte) return kReplacementBudget;
  return std::max(kFloor, kPerByte * text_size);
}
constexpr std::uint64_t kSingleConfigLimit = 100000;
constexpr std::string_view kTextName = "<text>";

// ReadConfigFile's message about `file` without the file name in front, which FailAt puts
// back.
std::string_view ReadErrorOf(const Error& error, std::string_view file) {
  std::string_view message = error.message;
  if (message.starts_with(file) && message.substr(file.size()).starts_with(": "))
    message.remove_prefix(file.size() + 2);
  return message;
}

// An option's value, not yet replaced: a piece of the loaded text while it has one line, the
// lines joined with "\n" once a continuation line adds one. A value is copied only when it
// has more than one line.
class Option {
 public:
  Option(std::string_view first, std::size_t line) : value_(first), line_(line) {}

  std::string_view value() const { return value_; }
  std::size_t line() const { return line_; }

  // Adds a continuation line. The joined lines are kept in *store, which outlives the option.
  void Continue(std::string_view more, std::deque<std::string>* store) {
    if (joined_ == nullptr) joined_ = &store->emplace_back(value_);
    joined_->append("\n").append(more);
    value_ = *joined_;
  }

 private:
  std::string_view value_;  // in the text, which outlives the parse, or *joined_
  std::string* joined_ = nullptr;
  std::size_t line_ = 0;
};

// The options of one section, in the order they first occur; a later occurrence replaces the
// value and keeps the place.
struct Section {
  std::string name;
  std::vector<const std::string*> order;  // the keys of `options`, which never move
  std::map<std::string, Option, std::less<>> options;

  Option& Set(std::string option, std::string_view value, std::size_t line) {
    auto [it, added] = options.try_emplace(std::move(option), value, line);
    if (added) {
      if (order.empty()) order.reserve(4);  // most sections have a few options
      order.push_back(&it->first);
    } else
      it->second = Option(value, line);
    return it->second;
  }
};

struct Parsed {
  Section defaults;                // "[DEFAULT]"
  std::deque<Section> sections;    // in order of first occurrence; [0] is the hidden one
  std::deque<std::string> joined;  // the values of more than one line
};

// A failure at 1-based line `line` of `file` (0: not about one line), as LoadResult describes
// it. A line beyond the code's range keeps its number in the message only.
std::unexpected<Error> FailAt(std::string_view file, std::size_t line, std::string_view message) {
  std::string text(file);
  if (line != 0) text.append(":").append(std::to_string(line));
  text += ": ";
  text += message;
  const int code = line <= static_cast<std::size_t>(INT32_MAX) ? static_cast<int>(line) : INT32_MAX;
  return Fail(code, std::move(text));
}

// The loader's option line: a name that does not start with white space, ":" or "=", up to the
// first ":" or "="; then the value. Returns false when the line is no option line.
bool SplitOption(std::string_view line, std::string_view* name, std::string_view* value) {
  if (line.empty() || IsSpace(line[0]) || line[0] == ':' || line[0] == '=') return false;
  const std::size_t sep = line.find_first_of(":=");
  if (sep == std::string_view::npos) return false;
  *name = RStrip(line.substr(0, sep));
  std::string_view v = line.substr(sep + 1);
  // A ";" after white space starts a comment.
  for (std::size_t i = v.find(';'); i != std::string_view::npos; i = v.find(';', i + 1)) {
    const char before = i == 0 ? line[sep] : v[i - 1];
    if (IsSpace(before)) {
      v = v.substr(0, i);
      break;
    }
  }
  *value = Strip(v);
  if (*value == "\"\"") *value = std::string_view();
  return true;
}

// Parses `text`, which must outlive the result. With `hidden_section`, lines before the first
// header belong to a section of their own (sections[0]); otherwise such lines are errors.
Result<Parsed> Parse(std::string_view text, std::string_view file, bool hidden_section) {
  Parsed parsed;
  // Section name -> position; the names are those of the sections, which never move.
  std::map<std::string_view, std::size_t> index;
  Section* current = nullptr;
  Option* option = nullptr;  // the option a continuation line continues
  if (hidden_section) {
    parsed.sections.emplace_back();
    current = &parsed.sections[0];
  }
  std::string_view line;
  std::size_t lineno = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    pos = NextLine(text, pos, &line);
    ++lineno;
    if (_iscommentline(line)) continue;
    if (IsSpace(line[0]) && current != nullptr && option != nullptr) {
      const std::string_view more = Strip(line);
      if (!more.empty()) option->Continue(more, &parsed.joined);
      continue;
    }
    if (line[0] == '[') {
      const std::size_t close = line.find(']', 1);
      if (close != std::string_view::npos && close > 1) {
        const std::string_view name = line.substr(1, close - 1);
        option = nullptr;
        if (name == "DEFAULT") {
          current = &parsed.defaults;
          continue;
        }
        // A name after every one known (as in a generated file) is new: no search.
        const bool last = index.empty() || std::prev(index.end())->first < name;
        auto it = last ? index.end() : index.find(name);
        if (it == index.end()) {
          parsed.sections.emplace_back().name = std::string(name);
          it = index.emplace_hint(it, parsed.sections.back().name, parsed.sections.size() - 1);
        }
        current = &parsed.sections[it->second];
        continue;
      }
    }
    std::string_view name, value;
    const bool is_option = SplitOption(line, &name, &value);
    if (current == nullptr)
      return FailAt(file, lineno,
                    is_option ? "option before any section header"
                              : "malformed line before any section header");
    if (!is_option)
      return FailAt(file, lineno,
                    "malformed line: neither a section header, an option nor a comment");
    option = &current->Set(ToLower(name), value, lineno);
  }
  return parsed;
}

// The options visible in a section: DEFAULT's first, then the section's own, which override.
class View {
 public:
  View(const Section& defaults, const Section& section) : defaults_(defaults), section_(section) {}

  const Option* Find(std::string_view name) const {
    if (auto it = section_.options.find(name); it != section_.options.end()) return &it->second;
    if (auto it = defaults_.options.find(name); it != defaults_.options.end()) return &it->second;
    return nullptr;
  }
  // Option names in mapping order, into *names.
  void Names(std::vector<std::string_view>* names) const {
    names->clear();
    for (const std::string* name : defaults_.order) names->push_back(*name);
    for (const std::string* name : section_.order)
      if (!defaults_.options.contains(*name)) names->push_back(*name);
  }

 private:
  const Section& defaults_;
  const Section& section_;
};

// Replaces "%(name)s" with the value of `name` in `view`, up to kMaxReplacementDepth passes.
// A "%(" that does not open a complete "%(name)s" is kept as it stands, as are other "%".
Result<std::string> Replace(const View& view, std::string_view section, std::string_view option,
                            const Option& raw, std::string_view file, std::size_t* budget) {
  std::string value(raw.value());
  const auto where = [&] {
    return "option \"" + std::string(option) + "\" of section \"" + std::string(section) + "\"";
  };
  const auto too_long = [&] {
    return FailAt(file, raw.line(), "replacements in " + where() + " make the value too long");
  };
  for (int depth = 0; depth <= kMaxReplacementDepth; ++depth) {
    std::string next;
    bool replaced = false;
    std::size_t i = 0;
    for (std::size_t p; (p = value.find("%(", i)) != std::string::npos;) {
      const std::size_t close = value.find(')', p + 2);
      if (close == std::string::npos || close + 1 >= value.size() || value[close + 1] != 's') {
        next.append(value, i, p + 2 - i);
        i = p + 2;
        continue;
      }
      if (depth == kMaxReplacementDepth)
        return FailAt(file, raw.line(),
                      "replacements in " + where() + " nest more than " +
                          std::to_string(kMaxReplacementDepth) + " levels deep");
      const std::string name = ToLower(std::string_view(value).substr(p + 2, close - p - 2));
      const Option* found = view.Find(name);
      if (found == nullptr)
        return FailAt(
            file, raw.line(),
            "%(" + name + ")s in " + where() + " names no option of that section or of DEFAULT");
      next.append(value, i, p - i);
      next.append(found->value());
      // Every byte a pass makes counts, and a replacement at least as much as the text it
      // replaces, so the work of one load stays within its budget however values nest.
      const std::size_t cost = (p - i) + std::max(found->value().size(), close + 2 - p);
      if (cost > *budget) return too_long();
      *budget -= cost;
      replaced = true;
      i = close + 2;
    }
    if (!replaced) break;
    if (value.size() - i > *budget) return too_long();
    *budget -= value.size() - i;
    next.append(value, i);
    value = std::move(next);
  }
  return value;
}

// Adds the options of `section` to *out under `prefix` + option name. A value without "%("
// has nothing to replace and is copied once, stripped. `names` is room for the option names.
Result<void> AddSection(const Parsed& parsed, const Section& section, std::string_view prefix,
                        std::string_view file, std::size_t* budget,
                        std::vector<std::string_view>* names, Mapping* out) {
  const View view(parsed.defaults, section);
  view.Names(names);
  for (std::string_view name : *names) {
    const Option& raw = *view.Find(name);
    std::string key;
    key.reserve(prefix.size() + name.size());
    key.append(prefix).append(name);
    if (raw.value().find("%(") == std::string_view::npos) {
      out->set(std::move(key), std::string(Strip(raw.value())));
      continue;
    }
    auto value = Replace(view, section.name, name, raw, file, budget);
    if (!value) return std::unexpected(value.error());
    out->set(std::move(key), std::string(Strip(*value)));
  }
  return {};
}

LoadResult LoadText(std::string_view text, std::string_view file, const Mapping& config) {
  auto parsed = Parse(text, file, /*hidden_section=*/false);
  if (!parsed) return std::unexpected(parsed.error());
  Mapping out = config;
  std::size_t budget = ReplacementBudget(text.size());
  std::vector<std::string_view> names;
  for (Section& section : parsed->sections) {
    auto added =
        AddSection(*parsed, section, ToLower(section.name) + ".", file, &budget, &names, &out);
    if (!added) return std::unexpected(added.error());
    // Done with: its memory goes to the mapping's next entries.
    section.options.clear();
    std::vector<const std::string*>().swap(section.order);
  }
  return out;
}

}  // namespace

Result<LoadedFile> LoadConfigFile(const std::filesystem::path& singlefilename,
                                  const Mapping& config) {
  const std::string file = PathToUtf8(singlefilename);
  auto text = ReadConfigFile(singlefilename);
  if (!text) {
    if (text.error().code == kFileReadError)
      return FailAt(file, 0, ReadErrorOf(text.error(), file));
    return FailAt(file, 0, kNoConfigFile);
  }
  auto mapping = LoadText(*text, file, config);
  if (!mapping) return std::unexpected(mapping.error());
  mapping->set(std::string(kFileNameKey), file);
  return LoadedFile{std::move(*text), std::move(*mapping)};
}

LoadResult LoadConfig(const std::filesystem::path& singlefilename, const Mapping& config) {
  auto loaded = LoadConfigFile(singlefilename, config);
  if (!loaded) return std::unexpected(loaded.error());
  return std::move(loaded->mapping);
}

LoadResult LoadConfigString(std::string_view text, const Mapping& config) {
  return LoadText(text, kTextName, config);
}

LoadResult LoadSingleConfig(const std::filesystem::path& singlefilename, const Mapping& config) {
  const std::string file = PathToUtf8(singlefilename);
  auto head = ReadConfigFile(singlefilename, kSingleConfigLimit);
  if (!head) {
    if (head.error().code == kFileReadError)
      return FailAt(file, 0, ReadErrorOf(head.error(), file));
    return config;
  }
  const std::string_view text = *head;
  auto parsed = Parse(text, file, /*hidden_section=*/true);
  if (!parsed) return std::unexpected(parsed.error());
  Mapping out = config;
  std::size_t budget = ReplacementBudget(text.size());
  std::vector<std::string_view> names;
  auto added = AddSection(*parsed, parsed->sections[0], "", file, &budget, &names, &out);
  if (!added) return std::unexpected(added.error());
  return out;
}

}  // namespace corvane::settings
