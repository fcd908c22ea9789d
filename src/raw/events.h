// RAW control chains read as events, initial site labels and raw control entries.
//
// Texts in these records are the file's bytes (Latin-1); convert them with Latin1ToUtf8 before
// they reach a terminal or JSON.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "raw/layout.h"
#include "util/error.h"
#include "util/random_access_file.h"

namespace corvane::raw {

// `cstring` [product name]
// Cuts a fixed-width text field: at its first NUL among the first `maxlen` characters (the
// first 999 when `maxlen` is 0); without such a NUL, to `maxlen` characters when it is given,
// else the text is returned whole.
std::string cstring(std::string_view text, std::size_t maxlen = 0);

// A group-15 control entry. Kinds 0 and 19 carry a text; the others do not.
struct Event {
  std::uint16_t kind = 0;
  std::uint32_t time = 0;
  std::optional<std::string> text;
  bool operator==(const Event&) const = default;
};

// The initial site labels of channels 0 to 3 ("" where a channel has no site entry), and
// count = 1 + the last of those channels with a site entry (even an empty one), or 0.
struct Sites {
  int count = 0;
  std::array<std::string, 4> labels;
  bool operator==(const Sites&) const = default;
};

// The events of a control chain in file order, and the sites record that closes the list.
struct EventList {
  std::vector<Event> events;
  Sites sites;
};

// `_raw_events` [product name]
// Reads the control chain that starts at `base`. nullopt when a control block header or an
// entry cannot be read. An entry of length 0, a link that repeats a block or points outside
// the file, or more bytes than the file holds end the walk with what was read.
// `why` >= 1 gives the walk as diagnostic lines (util/diagnostics.h).
std::optional<EventList> _raw_events(const RandomAccessFile& fd, std::uint64_t base, int why);

// " " + label 1 + " " + label 2 + " " + label 3 + " " + label 4.
std::string SitesText(const Sites& sites);

struct CommonInfo {
  std::string sites_text;
  std::string first_text;  // text of the first event that carries one, else ""
};

// `_comn_info` [product name]
// The sites text and first text of the control chain named by `header`; nullopt when the
// chain cannot be read.
std::optional<CommonInfo> _comn_info(const RandomAccessFile& file, const MainHeader& header,
                                     int why);

// One raw control entry; `text` is the 8 head bytes and the further bytes, uncut.
struct ControlEntry {
  std::uint16_t length = 0;
  std::uint16_t action = 0;
  std::uint32_t time = 0;
  std::string text;
  bool operator==(const ControlEntry&) const = default;
};

inline constexpr int kStatusOk = 0;
inline constexpr int kStatusFailed = 256;

// Every control entry of a recording, in chain order. An entry of length 0 stops the whole
// walk. error: code kStatusFailed, when the file, its main header or any control block cannot
// be read, or the version is not valid; the message names the file and the byte offset. `why`
// >= 2 gives a diagnostic line per entry with its diagnostic names.
Result<std::vector<ControlEntry>> ReadControlEntries(const std::filesystem::path& path, int why);

// `cbGrp`, `cbAct` [product name]
// Diagnostic names of a control entry's group (bits 15-12) and action (bits 11-4).
std::string_view cbGrp(unsigned group);
std::string cbAct(unsigned action);

}  // namespace corvane::raw
