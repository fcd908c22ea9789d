// LoadConfig, LoadConfigString, LoadSingleConfig: INI text into settings mappings.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <vector>

#include "settings/arena.h"
#include "settings/hash_index.h"
#include "settings/ini.h"
#include "settings/ini_lines.h"
#include "settings/key_hash.h"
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

constexpr std::size_t kNone = SIZE_MAX;

// An option as parsed, its value not yet replaced: a piece of the loaded text while it has one
// line, the lines joined with "\n" once a continuation line adds one. A value is copied only
// when it has more than one line.
struct Option {
  std::size_t section;
  std::string_view name;   // lower case: in the text, or in the parse's arena
  std::string_view value;  // in the text, which outlives the parse, or *joined
  std::string* joined = nullptr;
  std::size_t line = 0;
  std::size_t next = kNone;  // the section's next option
};

// A section: its name as written (in the text) and its options in the order they first occur.
struct Section {
  std::string_view name;
  std::size_t first = kNone, last = kNone;
};

// The parse of a text, in flat tables: sections[kDefaults] is "[DEFAULT]", sections[kHidden]
// the options before the first header when they are allowed, the others follow in the order of
// their first occurrence. Names and values are pieces of the text where they can be.
class Parsed {
 public:
  static constexpr std::size_t kDefaults = 0, kHidden = 1;

  Parsed() { sections_.resize(2); }

  const Section& section(std::size_t at) const { return sections_[at]; }
  std::size_t sections() const { return sections_.size(); }
  const Option& option(std::size_t at) const { return options_[at]; }

  // The section named `name` (as written), added when it is new.
  std::size_t SectionNamed(std::string_view name) {
    const std::uint64_t h = KeyHash(name);
    const auto same = [&](std::size_t at) { return sections_[at].name == name; };
    if (const std::size_t* at = section_index_.Find(h, same)) return *at;
    sections_.push_back(Section{name});
    section_index_.Insert(h, sections_.size() - 1);
    return sections_.size() - 1;
  }

  // The option `name` (any case) of `section`, or kNone.
  std::size_t Find(std::size_t section, std::string_view lower_name) const {
    const std::size_t* at =
        option_index_.Find(OptionHash(section, lower_name), [&](std::size_t at) {
          return options_[at].section == section && options_[at].name == lower_name;
        });
    return at == nullptr ? kNone : *at;
  }

  // Sets option `name` of `section` to `value` from line `line`: a later occurrence replaces
  // the value and keeps the place. Returns the option.
  std::size_t Set(std::size_t section, std::string_view name, std::string_view value,
                  std::size_t line) {
    const bool upper =
        std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    const std::string_view lower = upper ? arena_.Lower(name) : name;
    const std::uint64_t h = OptionHash(section, lower);
    const auto same = [&](std::size_t at) {
      return options_[at].section == section && options_[at].name == lower;
    };
    if (const std::size_t* at = option_index_.Find(h, same)) {
      Option& option = options_[*at];
      option.value = value;
      option.joined = nullptr;
      option.line = line;
      return *at;
    }
    const std::size_t at = options_.size();
    options_.push_back(Option{section, lower, value, nullptr, line});
    option_index_.Insert(h, at);
    Section& owner = sections_[section];
    if (owner.last == kNone)
      owner.first = at;
    else
      options_[owner.last].next = at;
    owner.last = at;
    return at;
  }

  // Adds a continuation line to option `at`.
  void Continue(std::size_t at, std::string_view more) {
    Option& option = options_[at];
    if (option.joined == nullptr) option.joined = &joined_.emplace_back(option.value);
    option.joined->append("\n").append(more);
    option.value = *option.joined;
  }

 private:
  static std::uint64_t OptionHash(std::size_t section, std::string_view lower_name) {
    // Mixed with the section, so that one name in many sections spreads over the table.
    std::uint64_t x = KeyHash(lower_name) ^ (static_cast<std::uint64_t>(section) + 1);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x != 0 ? x : 1;
  }

  std::vector<Section> sections_;
  std::vector<Option> options_;
  HashIndex<std::size_t> section_index_;  // by name as written; not DEFAULT nor the hidden one
  HashIndex<std::size_t> option_index_;   // by section and lower-case name
  std::deque<std::string> joined_;        // the values of more than one line
  Arena arena_;                           // the option names that have upper-case letters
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
// header belong to a section of their own (Parsed::kHidden); otherwise such lines are errors.
Result<void> Parse(std::string_view text, std::string_view file, bool hidden_section,
                   Parsed* parsed) {
  std::size_t current = hidden_section ? Parsed::kHidden : kNone;
  std::size_t option = kNone;  // the option a continuation line continues
  std::string_view line;
  std::size_t lineno = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    pos = NextLine(text, pos, &line);
    ++lineno;
    if (_iscommentline(line)) continue;
    if (IsSpace(line[0]) && current != kNone && option != kNone) {
      const std::string_view more = Strip(line);
      if (!more.empty()) parsed->Continue(option, more);
      continue;
    }
    if (line[0] == '[') {
      const std::size_t close = line.find(']', 1);
      if (close != std::string_view::npos && close > 1) {
        const std::string_view name = line.substr(1, close - 1);
        option = kNone;
        current = name == "DEFAULT" ? Parsed::kDefaults : parsed->SectionNamed(name);
        continue;
      }
    }
    std::string_view name, value;
    const bool is_option = SplitOption(line, &name, &value);
    if (current == kNone)
      return FailAt(file, lineno,
                    is_option ? "option before any section header"
                              : "malformed line before any section header");
    if (!is_option)
      return FailAt(file, lineno,
                    "malformed line: neither a section header, an option nor a comment");
    option = parsed->Set(current, name, value, lineno);
  }
  return {};
}

// The options visible in a section: DEFAULT's first, then the section's own, which override.
class View {
 public:
  View(const Parsed& parsed, std::size_t section) : parsed_(parsed), section_(section) {}

  const Option* Find(std::string_view lower_name) const {
    std::size_t at = parsed_.Find(section_, lower_name);
    if (at == kNone) at = parsed_.Find(Parsed::kDefaults, lower_name);
    return at == kNone ? nullptr : &parsed_.option(at);
  }
  // The options in mapping order, into *options: DEFAULT's (or the section's own option of
  // that name), then the section's others.
  void Options(std::vector<const Option*>* options) const {
    options->clear();
    const Section& defaults = parsed_.section(Parsed::kDefaults);
    const Section& own = parsed_.section(section_);
    for (std::size_t at = defaults.first; at != kNone; at = parsed_.option(at).next)
      options->push_back(Find(parsed_.option(at).name));
    for (std::size_t at = own.first; at != kNone; at = parsed_.option(at).next) {
      const Option& option = parsed_.option(at);
      if (defaults.first == kNone || parsed_.Find(Parsed::kDefaults, option.name) == kNone)
        options->push_back(&option);
    }
  }

 private:
  const Parsed& parsed_;
  std::size_t section_;
};

// Replaces "%(name)s" with the value of `name` in `view`, up to kMaxReplacementDepth passes.
// A "%(" that does not open a complete "%(name)s" is kept as it stands, as are other "%".
Result<std::string> Replace(const View& view, std::string_view section, std::string_view option,
                            const Option& raw, std::string_view file, std::size_t* budget) {
  std::string value(raw.value);
  const auto where = [&] {
    return "option \"" + std::string(option) + "\" of section \"" + std::string(section) + "\"";
  };
  const auto too_long = [&] {
    return FailAt(file, raw.line, "replacements in " + where() + " make the value too long");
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
        return FailAt(file, raw.line,
                      "replacements in " + where() + " nest more than " +
                          std::to_string(kMaxReplacementDepth) + " levels deep");
      const std::string name = ToLower(std::string_view(value).substr(p + 2, close - p - 2));
      const Option* found = view.Find(name);
      if (found == nullptr)
        return FailAt(
            file, raw.line,
            "%(" + name + ")s in " + where() + " names no option of that section or of DEFAULT");
      next.append(value, i, p - i);
      next.append(found->value);
      // Every byte a pass makes counts, and a replacement at least as much as the text it
      // replaces, so the work of one load stays within its budget however values nest.
      const std::size_t cost = (p - i) + std::max(found->value.size(), close + 2 - p);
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

// Adds the options of section `at` to *out under `prefix` + option name. A value without "%("
// has nothing to replace and is copied once, stripped. `options` is room for the options.
Result<void> AddSection(const Parsed& parsed, std::size_t at, std::string_view prefix,
                        std::string_view file, std::size_t* budget,
                        std::vector<const Option*>* options, Mapping* out) {
  const View view(parsed, at);
  view.Options(options);
  for (const Option* raw : *options) {
    std::string key;
    key.reserve(prefix.size() + raw->name.size());
    key.append(prefix).append(raw->name);
    if (raw->value.find("%(") == std::string_view::npos) {
      out->set(key, Strip(raw->value));
      continue;
    }
    auto value = Replace(view, parsed.section(at).name, raw->name, *raw, file, budget);
    if (!value) return std::unexpected(value.error());
    out->set(key, Strip(*value));
  }
  return {};
}

// The header line's section name, or nothing when the line is no section header.
std::optional<std::string_view> HeaderName(std::string_view line) {
  if (line.empty() || line[0] != '[') return std::nullopt;
  const std::size_t close = line.find(']', 1);
  if (close == std::string_view::npos || close <= 1) return std::nullopt;
  return line.substr(1, close - 1);
}

// The sections of a text met so far, by name as written. While the names come in increasing
// order (as in a generated file) a new one is told by one comparison with the last; the first
// that does not makes the table of all of them, read again from the text before it.
class SeenSections {
 public:
  explicit SeenSections(std::string_view text) : text_(text) {}

  // True when `name`, the name of a header line of the text after those of the names seen, is
  // new; it is then seen.
  bool Add(std::string_view name) {
    if (in_order_ && (!last_ || *last_ < name)) {
      last_ = name;
      return true;
    }
    if (in_order_) {
      in_order_ = false;
      IndexHeadersBefore(static_cast<std::size_t>(name.data() - 1 - text_.data()));
    }
    return Insert(name);
  }

 private:
  // Adds the names of the header lines that start before `end`.
  void IndexHeadersBefore(std::size_t end) {
    std::string_view line;
    for (std::size_t pos = 0; pos < end;) {
      pos = NextLine(text_, pos, &line);
      if (const auto name = HeaderName(line)) Insert(*name);
    }
  }
  bool Insert(std::string_view name) {
    const std::uint64_t h = KeyHash(name);
    if (index_.Find(h, [&](std::size_t at) { return names_[at] == name; }) != nullptr) return false;
    names_.push_back(name);
    index_.Insert(h, names_.size() - 1);
    return true;
  }

  std::string_view text_;
  bool in_order_ = true;
  std::optional<std::string_view> last_;  // the last name, while they are in order
  std::vector<std::string_view> names_;   // in the text, once they are out of order
  HashIndex<std::size_t> index_;          // of names_
};

// Appends `text` with A-Z lowered.
void AppendLower(std::string* out, std::string_view text) {
  const std::size_t at = out->size();
  out->append(text);
  for (std::size_t i = at; i < out->size(); ++i) {
    char& c = (*out)[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
}

// The load of a text without "[DEFAULT]", without a section that occurs twice and without "%("
// in a value, in one pass: each option goes into the mapping as it comes, which is the order
// and the value the load of the parsed sections gives for such a text, without the tables of
// the parse. Fails as that load does; nullopt when the text is not such a text.
std::optional<LoadResult> LoadInOrder(std::string_view text, std::string_view file,
                                      const Mapping& config) {
  Mapping out = config;
  SeenSections seen(text);
  bool in_section = false;
  std::string key;  // the current section's lower-case name and ".", then an option's name
  std::size_t prefix = 0;
  // The option the continuation lines continue, set when the next option or section starts:
  // its value a piece of the text while it has one line, the lines joined once it has more.
  bool open = false;
  std::string_view value;
  std::string joined;
  bool is_joined = false;
  const auto close = [&] {
    if (open) out.set(key, is_joined ? std::string_view(joined) : value);
    open = false;
  };
  std::string_view line;
  std::size_t lineno = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    pos = NextLine(text, pos, &line);
    ++lineno;
    if (_iscommentline(line)) continue;
    if (IsSpace(line[0]) && in_section && open) {
      // The value as the parsed load strips it: lines after an empty first one start it.
      const std::string_view more = Strip(line);
      if (more.find("%(") != std::string_view::npos) return std::nullopt;
      if (more.empty()) continue;
      if (!is_joined) {
        joined.assign(value);
        is_joined = true;
      }
      if (!joined.empty()) joined.push_back('\n');
      joined.append(more);
      continue;
    }
    if (const auto name = HeaderName(line)) {
      if (*name == "DEFAULT" || !seen.Add(*name)) return std::nullopt;
      close();
      in_section = true;
      key.clear();
      AppendLower(&key, *name);
      key.push_back('.');
      prefix = key.size();
      continue;
    }
    std::string_view name, raw;
    const bool is_option = SplitOption(line, &name, &raw);
    if (!in_section)
      return FailAt(file, lineno,
                    is_option ? "option before any section header"
                              : "malformed line before any section header");
    if (!is_option)
      return FailAt(file, lineno,
                    "malformed line: neither a section header, an option nor a comment");
    if (raw.find("%(") != std::string_view::npos) return std::nullopt;
    close();
    key.resize(prefix);
    AppendLower(&key, name);
    open = true;
    value = raw;
    is_joined = false;
  }
  close();
  return out;
}

LoadResult LoadText(std::string_view text, std::string_view file, const Mapping& config) {
  if (auto loaded = LoadInOrder(text, file, config)) return std::move(*loaded);
  Parsed parsed;
  if (auto done = Parse(text, file, /*hidden_section=*/false, &parsed); !done)
    return std::unexpected(done.error());
  Mapping out = config;
  std::size_t budget = ReplacementBudget(text.size());
  std::vector<const Option*> options;
  std::string prefix;
  for (std::size_t at = Parsed::kHidden + 1; at < parsed.sections(); ++at) {
    prefix.assign(parsed.section(at).name).append(".");
    for (char& c : prefix)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    auto added = AddSection(parsed, at, prefix, file, &budget, &options, &out);
    if (!added) return std::unexpected(added.error());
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
  mapping->set(kFileNameKey, file);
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
  Parsed parsed;
  if (auto done = Parse(text, file, /*hidden_section=*/true, &parsed); !done)
    return std::unexpected(done.error());
  Mapping out = config;
  std::size_t budget = ReplacementBudget(text.size());
  std::vector<const Option*> options;
  auto added = AddSection(parsed, Parsed::kHidden, "", file, &budget, &options, &out);
  if (!added) return std::unexpected(added.error());
  return out;
}

}  // namespace corvane::settings
