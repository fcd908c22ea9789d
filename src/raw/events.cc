/*
 * Walks the linked control blocks of a recording and turns their entries into events, site labels
 * or raw records. _raw_events gathers events and labels, and _comn_info condenses its result to
 * two texts; ReadControlEntries makes the same walk from a path and keeps entries whole. Both
 * loops follow each block's `next` until it is 0, asking a ChainWalk before a block is read and
 * after an entry is read. A failed read discards what was gathered, while a refusal by ChainWalk
 * returns it.
 */
#include "raw/events.h"

#include <cstdio>

#include "raw/debugprint.h"
#include "raw/walk.h"
#include "util/path_text.h"
#include "util/text.h"

namespace corvane::raw {

namespace {

// One slot for each value of an action's low four bits, so `action & 15` is always a valid index;
// only the first four slots reach Sites.
constexpr std::size_t kChannelLabels = 16;

bool EventHasText(std::uint16_t kind) {
  return kind == 0 || kind == 19;
}

}  // namespace

std::string cstring(std::string_view text, std::size_t maxlen) {
  // The 999 bounds the search alone: with `maxlen` 0, a text whose first NUL is at 1500 comes back
  // whole, that NUL included.
  const std::size_t limit = maxlen == 0 ? 999 : maxlen;
  const std::size_t nul = text.substr(0, limit).find('\0');
  if (nul != std::string_view::npos) return std::string(text.substr(0, nul));
  if (maxlen != 0) return std::string(text.substr(0, maxlen));
  return std::string(text);
}

std::string_view cbGrp(unsigned group) {
  static constexpr std::string_view kNames[16] = {
      "DC",   "Scale", "Mode",  "xx",    "Site",  "Stage", "Thresh", "LoFr",
      "HiFr", "undef", "undef", "undef", "undef", "undef", "undef",  "Event"};
  return group < 16 ? kNames[group] : "undef";
}

std::string cbAct(unsigned action) {
  static constexpr std::string_view kNames[21] = {
      "Set",   "Key",   "Misc",  "undef", "undef", "undef", "undef",
      "undef", "undef", "undef", "undef", "undef", "undef", "undef",
      "undef", "undef", "Rback", "Pause", "User",  "Userm", "Quit"};
  if (action < 21) return std::string(kNames[action]);
  // Codes past the table stay distinguishable: 21 gives "y21".
  std::string name = std::to_string(action);
  name.insert(name.begin(), 'y');
  return name;
}

std::optional<EventList> _raw_events(const RandomAccessFile& fd, std::uint64_t base, int why) {
  EventList out;
  std::array<std::optional<std::string>, kChannelLabels> labels;
  ChainWalk walk(fd.size(), hctl::kSize);
  int extra = 0;
  bool first_block = true;
  bool done = false;
  while (base != 0 && !done) {
    if (!(first_block ? walk.Enter(base) : walk.Follow(base))) break;
    first_block = false;
    if (why >= 1) DebugLine("base at ", base);
    ControlBlockHeader cbh;
    if (!ReadRecord(fd, base, &cbh)) {
      if (why >= 1) DebugLine("error read cb hdr");
      return std::nullopt;
    }
    // Entries are read one after another; `count` advances by each entry's stated length
    // while the file position advances by the bytes actually read.
    std::uint64_t pos = base + hctl::kSize;
    for (std::uint64_t count = hctl::kSize; count < cbh.length;) {
      if (why >= 1) DebugLine("info cb at ", pos);
      ControlEntryHead head;
      if (!ReadRecord(fd, pos, &head)) {
        if (why >= 1) DebugLine("error read/unpack cb");
        return std::nullopt;
      }
      if (head.length == 0) {  // would never advance
        // `break` leaves only this block's loop; `done` keeps the outer loop from going on to the
        // next block.
        done = true;
        break;
      }
      // A length of 24 leaves 8 text bytes after the 16-byte head. A length from 1 to 15 leaves
      // none, and comparing first keeps the unsigned subtraction from wrapping; `pos` then moves
      // by 16 but `count` only by the stated length.
      const std::uint64_t further = head.length > hcb::kSize ? head.length - hcb::kSize : 0;
      pos += hcb::kSize;
      std::string text = head.text;
      if (further > 0) {
        Bytes more;
        if (!fd.ReadAt(pos, further, &more)) {
          if (why >= 1) DebugLine("error unpack/read oversize cb ", pos);
          return std::nullopt;
        }
        text += AsText(more);
        pos += further;
        ++extra;
        if (why >= 1) DebugLine("extra bytes read ", extra);
      }
      // The entry has been read by now but not used, so one that the walk refuses adds no event
      // and no label.
      if (!walk.Spend(hcb::kSize + further)) {
        done = true;
        break;
      }
      // The text ends at its first NUL or at the end of the entry.
      text = cstring(text, text.size());
      if ((head.action & hcb::kGroupMask) == hcb::kActionSite) {
        auto& label = labels[head.action & 15];
        // The first label of a channel stands unless a later entry has a time below 3. Labels at
        // times 0, 2 and 50 leave the one from time 2.
        if (!label || head.time < 3) label = std::move(text);
      } else if ((head.action & hcb::kGroupMask) == hcb::kActionEvent) {
        Event e;
        // Drops the group and the low four bits: 0xF132 gives 0x0130 / 16 = 19, a kind that
        // carries a text.
        e.kind = static_cast<std::uint16_t>((head.action & 0x0FF0) / 16);
        e.time = head.time;
        if (EventHasText(e.kind)) e.text = std::move(text);
        if (why >= 1)
          DebugLine("event", e.kind, e.time, e.text ? Printable(*e.text) : std::string());
        out.events.push_back(std::move(e));
      }
      count += head.length;
    }
    base = cbh.next;
  }
  // Labels on channels 0 and 2 alone give a count of 3, with channel 1 left as "". Entries for
  // channels 4 to 15 were collected but are not passed on.
  for (int c = 0; c < 4; ++c) {
    if (!labels[c]) continue;
    out.sites.labels[c] = *labels[c];
    out.sites.count = c + 1;
  }
  return out;
}

std::string SitesText(const Sites& sites) {
  std::string out;
  // The space is added for empty labels too, so four empty labels give four spaces.
  for (const std::string& label : sites.labels) out += " " + label;
  return out;
}

std::optional<CommonInfo> _comn_info(const RandomAccessFile& file, const MainHeader& header,
                                     int why) {
  // A `control_start` of 0 is not a failure: the walk reads nothing, and the result is four spaces
  // and an empty first text.
  std::optional<EventList> events = _raw_events(file, header.control_start, why);
  if (!events) return std::nullopt;
  CommonInfo info;
  info.sites_text = SitesText(events->sites);
  for (const Event& e : events->events) {
    // Tests that a text is present, not that it has characters: a kind 0 or 19 event with an empty
    // text ends the search.
    if (e.text) {
      info.first_text = *e.text;
      break;
    }
  }
  return info;
}

Result<std::vector<ControlEntry>> ReadControlEntries(const std::filesystem::path& path, int why) {
  auto file = RandomAccessFile::Open(path);
  // Keeps the message of the failed open but replaces its code, so callers see kStatusFailed for
  // every error of this function.
  if (!file) return Fail(kStatusFailed, file.error().message);
  const auto failed = [&path](const std::string& what) {
    return Fail(kStatusFailed, PathToUtf8(path) + ": " + what);
  };
  const auto unreadable = [&failed](const char* what, std::uint64_t at) {
    return failed(std::string(what) + " at byte " + std::to_string(at) + " cannot be read");
  };
  MainHeader h;
  if (!ReadRecord(*file, 0, &h)) return failed("the main header cannot be read");
  if (!IsValidFormat(h.version))
    return failed("the version " + std::to_string(h.version) + " is not one of 104, 106, 108, 110");
  if (why >= 2) {
    DebugLine("now in rawcb");
    DebugLine(Printable(h.filetype), h.version, h.datecode, h.timecode,
              Printable(cstring(h.clientcode, hgfmt::kClientCode.size)), h.clockrate,
              h.numberchannels, h.control_start, h.data_block_size);
  }
  std::vector<ControlEntry> out;
  ChainWalk walk(file->size(), hctl::kSize);
  std::uint64_t base = h.control_start;
  bool first_block = true;
  while (base != 0) {
    if (!(first_block ? walk.Enter(base) : walk.Follow(base))) break;
    first_block = false;
    if (why >= 2) DebugLine("cbh at ", base);
    ControlBlockHeader cbh;
    if (!ReadRecord(*file, base, &cbh)) return unreadable("the control block header", base);
    if (why >= 2) DebugLine("(next cb at ", cbh.next, ")");
    std::uint64_t pos = base + hctl::kSize;
    for (std::uint64_t count = hctl::kSize; count < cbh.length;) {
      ControlEntryHead head;
      if (!ReadRecord(*file, pos, &head)) return unreadable("the control entry", pos);
      if (head.length == 0) {
        if (why >= 2) DebugLine("zero found at ", pos);
        return out;
      }
      const std::uint64_t further = head.length > hcb::kSize ? head.length - hcb::kSize : 0;
      // The head's text is copied rather than moved because the diagnostic line below still cuts
      // `head.text`.
      ControlEntry e{head.length, head.action, head.time, head.text};
      if (further > 0) {
        Bytes more;
        // `pos` still points at the entry's head here, unlike in _raw_events, so the head's 16
        // bytes are added for both the read and the reported offset.
        if (!file->ReadAt(pos + hcb::kSize, further, &more))
          return unreadable("the control entry's text", pos + hcb::kSize);
        e.text += AsText(more);
      }
      // The refused entry is left out, and those before it are returned as a success.
      if (!walk.Spend(hcb::kSize + further)) return out;
      if (why >= 2) {
        char line[160];
        // The temporary strings behind the c_str() pointers live until the whole call has
        // finished. cbGrp's view is copied into a string because %s needs a terminating NUL.
        std::snprintf(line, sizeof line, "cb @ %6llu %-5s %-5s %2u %-16s",
                      static_cast<unsigned long long>(pos),
                      std::string(cbGrp(head.action >> 12)).c_str(),
                      cbAct((head.action >> 4) & 0xFF).c_str(), head.action & 15u,
                      Printable(cstring(head.text, hcb::kText.size)).c_str());
        // The first four text bytes as a little-endian number. The head always supplies 8 bytes,
        // so the read stays inside `e.text` even for an entry with no further bytes.
        const std::uint32_t word =
            DecodeFixed32(reinterpret_cast<const std::uint8_t*>(e.text.data()));
        Diagnose(std::string(line) + "     ==> " + std::to_string(word) + " (" +
                 std::to_string(e.length) + ", " + std::to_string(e.action) + ", " +
                 std::to_string(e.time) + ", " + HexText(e.text) + ")");
      }
      pos += hcb::kSize + further;
      count += head.length;
      // Moved last, since the diagnostics above read `e`.
      out.push_back(std::move(e));
    }
    base = cbh.next;
  }
  return out;
}

}  // namespace corvane::raw
