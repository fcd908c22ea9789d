// `corvane raw ...`: the RAW readers on the command line. The output formats are a contract
// that scripts rely on; every failure prints a message on standard error and exits non-zero.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <variant>

#include "cli/commands.h"
#include "cli/standard_output.h"
#include "raw/cut_short.h"
#include "raw/dates.h"
#include "raw/reader.h"
#include "store/store.h"
#include "util/calendar.h"
#include "util/file.h"
#include "util/file_kind.h"
#include "util/path_text.h"
#include "util/text.h"

namespace corvane::cli {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The failure status of the subcommands here except `read`, which returns the reader's own codes
// once its arguments are parsed.
constexpr int kFailed = 1;

// Returns the status so that a caller can write `return Fail(...)`. Nothing has to be printed to
// standard output first.
int Fail(const std::string& message) {
  std::fprintf(stderr, "corvane raw: %s\n", message.c_str());
  return kFailed;
}

// False once standard output has failed (main reports it), for long outputs to stop there.
bool PrintLine(std::string_view text) {
  // The newline is not attempted once the text itself has failed. Callers that print one short
  // result ignore the answer, while the loop in RunList stops on it.
  return PrintOut(text) && PrintOut("\n");
}

// A warning leaves the exit status alone: the command that gives it still returns 0.
void Warn(const std::string& message) {
  std::fprintf(stderr, "corvane raw: warning: %s\n", message.c_str());
}

// The warning of a recording that ends before its data does, naming what the file holds.
std::string EndsEarly(const std::string& path, std::uint64_t file_size,
                      std::span<const raw::CutChannel> cut) {
  return path + " ends early, " + raw::CutShortText(file_size, cut) +
         ". The file was cut short; copy it again from where it came from.";
}

// Shortest text that reads back as exactly `v`.
std::string RoundTrip(double v) {
  char buf[64];
  // The shortest form of a double has at most 24 characters, so the buffer cannot run out and the
  // error code needs no test. to_chars writes no terminator, so the text is cut at r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// As RoundTrip, with ".0" added to whole numbers ("1.0", not "1").
std::string RealText(double v) {
  std::string s = RoundTrip(v);
  // The letters catch the texts that must not get a suffix: "1e+30" by its e, "inf" and "nan" by
  // their n. So 30 becomes "30.0" and 1.5 stays as it is.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

// An event becomes [kind, time], or [kind, time, text] when it has a text, so readers must go by
// the array's length. Texts are converted from Latin-1 because the JSON library throws on a string
// that is not valid UTF-8.
json EventsJson(const raw::EventList& list) {
  json events = json::array();
  for (const raw::Event& e : list.events) {
    json item = {e.kind, e.time};
    if (e.text) item.push_back(Latin1ToUtf8(*e.text));
    events.push_back(std::move(item));
  }
  return events;
}

// One flat array, the count first and then the labels. The count is the stored one and is not
// derived from the number of labels.
json SitesJson(const raw::Sites& s) {
  json out = {s.count};
  for (const std::string& label : s.labels) out.push_back(Latin1ToUtf8(label));
  return out;
}

// Called after a reader has failed, to pick the more helpful reason. If the path is not a regular
// file, that check's message is used, else the general one about format and completeness.
std::string NotReadable(const std::string& file) {
  if (auto regular = CheckRegularFile(PathFromUtf8(file)); !regular) return regular.error().message;
  return file +
         ": cannot read it as a RAW recording of version 104, 106, 108 or 110; check that the "
         "file is a complete Corvane recording";
}

// The store to list: STORE when given, else the configured one (the root as for import, the
// store the paths file names there).
int RunList(const std::optional<std::string>& given, const std::optional<std::string>& root,
            const std::string& client, bool paths, bool as_json) {
  // Remembered because the message for a store that is not a folder depends on where the path came
  // from: a configured store may simply not exist before the first import, while a given one is a
  // wrong argument.
  const bool configured = !given;
  std::string store = given.value_or(std::string());
  if (configured) {
    auto found = store::FindStore(store::ResolveRoot(root));
    if (!found)
      return Fail(found.error().message +
                  ". Make the file readable, or give the STORE folder or another --root");
    store = *std::move(found);
  }
  // With an error code passed in, is_directory does not throw. A path that cannot be examined
  // counts as not a folder.
  std::error_code ec;
  if (!fs::is_directory(PathFromUtf8(store), ec)) {
    if (configured)
      return Fail(store +
                  ": the configured client store does not exist yet; nothing has been imported "
                  "under this root. Import a recording first, or give --root or the STORE folder");
    return Fail(store +
                ": not a folder; give the client store folder (it holds one folder per "
                "client)");
  }
  const raw::Catalogue cat = raw::ListStore(PathFromUtf8(store), client, 0, paths);
  if (as_json) {
    // The lines go in without EscapeLine, since the JSON writer escapes line breaks and quotes
    // itself. Escaping them twice would change the texts a script reads back.
    PrintLine(json{{"lines", cat.lines}, {"paths", cat.paths}}.dump());
    return 0;
  }
  // One line per recording, whatever its texts hold.
  for (const std::string& line : cat.lines)
    if (!PrintLine(raw::EscapeLine(line))) break;
  // Also reached when the loop stopped on failed output, as main reports that.
  return 0;
}

// null for a whole recording; else the file's size and, per channel whose data goes on past
// it, the samples the file holds and those the block headers state.
json EndsEarlyJson(const raw::RecordingSummary& s) {
  if (s.cut_short.empty()) return nullptr;
  // Lists just the channels whose data is cut, so the position in this array is not the channel
  // number. That is why each entry carries its own.
  json channels = json::array();
  for (const raw::CutChannel& c : s.cut_short)
    channels.push_back(
        {{"channel", c.channel}, {"samples", c.count.held}, {"stated_samples", c.count.stated}});
  return {{"file_bytes", s.file_size}, {"channels", std::move(channels)}};
}

// A day number as 'YYYY-MM-DD'.
std::string DateText(std::int64_t day) {
  // The date is the first ten characters of the date and time, which holds for years of four
  // digits. RunShow checks the range before calling.
  return IsoDateTime(day, 0).substr(0, 10);
}

// Reads the summary once and works out the dates and the sex before choosing the output, so the
// JSON and the text forms show the same values.
int RunShow(const std::string& path, bool as_json) {
  auto file = RandomAccessFile::Open(PathFromUtf8(path));
  if (!file) return Fail(file.error().message);
  auto got = raw::SummarizeRecording(*file);
  if (!got) return Fail(got.error().message);
  // Refers into `got`, which therefore has to stay alive until the end of the function.
  const raw::RecordingSummary& s = *got;
  // Day numbers beyond year 9999 cannot be shown as dates; they are shown as numbers.
  constexpr std::int64_t kLastDay = 3652059;
  const auto date = [](std::int64_t day) -> std::optional<std::string> {
    // Day 0 and negative days have no date, nor do days past kLastDay. The caller chooses what to
    // show instead: null in JSON, a number or "(none)" in the text.
    if (day < 1 || day > kLastDay) return std::nullopt;
    return DateText(day);
  };
  const std::optional<std::string> birth = date(s.birth_day);
  std::optional<std::string> start;
  // The seconds may run past midnight, so whole days in them are added before the comparison. A
  // start on day 3652059 with 90000 seconds falls on day 3652060 and is shown as numbers.
  if (s.start_day >= 1 && s.start_day + s.start_seconds / 86400 <= kLastDay)
    start = IsoDateTime(s.start_day, s.start_seconds);
  // The sex is a single Latin-1 byte, widened to a string for the conversion. Whether there is one
  // is asked of s.sex below, not of this text.
  const std::string sex = s.sex ? Latin1ToUtf8(std::string(1, *s.sex)) : std::string();

  if (as_json) {
    json channels = json::array();
    for (const raw::ChannelSummary& c : s.channels) {
      channels.push_back({{"site", Latin1ToUtf8(c.site)},
                          {"scale", c.scale},
                          {"samples", c.samples},
                          {"counted", c.counted}});
    }
    // The keys come out in the order written here, because `json` is the ordered variant. The
    // explicit json(...) on both sides of each condition gives the two branches one type, so that
    // a missing value can be null.
    json out = {{"format", s.version},
                {"format_string", Latin1ToUtf8(s.format_string)},
                {"client_code", Latin1ToUtf8(s.client_code)},
                {"client_name", Latin1ToUtf8(s.client_name)},
                {"sex", s.sex ? json(sex) : json(nullptr)},
                {"birth_date", birth ? json(*birth) : json(nullptr)},
                {"start", start ? json(*start) : json(nullptr)},
                {"clock_rate", s.clock_rate},
                {"length_seconds", s.length_seconds},
                {"channels", std::move(channels)},
                {"comment", s.comment ? json(Latin1ToUtf8(*s.comment)) : json(nullptr)},
                {"events", s.events},
                {"ends_early", EndsEarlyJson(s)}};
    PrintLine(out.dump());
    return 0;
  }
  // Pads the label to 12 columns so that the values line up.
  const auto row = [](std::string_view label, const std::string& value) {
    PrintLine(raw::PadRight(label, 12) + value);
  };
  row("format", std::to_string(s.version) + " (" + Latin1ToUtf8(s.format_string) + ")");
  row("client", Latin1ToUtf8(s.client_code) + " \"" + Latin1ToUtf8(s.client_name) + "\"");
  row("sex", s.sex ? sex : "(none)");
  // Zero means that no birth date is stored. Another day that cannot be dated is printed as its
  // plain number, so that the odd value stays visible.
  row("birth date", birth ? *birth : s.birth_day == 0 ? "(none)" : std::to_string(s.birth_day));
  row("start",
      start ? *start
            : "day " + std::to_string(s.start_day) + ", second " + std::to_string(s.start_seconds));
  row("clock rate", std::to_string(s.clock_rate) + " per second");
  std::string length = raw::LengthText(s.length_seconds);
  // Keeps what stands between the braces of LengthText: the part after '{', less the last
  // character and one leading space. A text shaped like "{ 1:02:03}" comes out as "1:02:03". If
  // there were no '{', find gives npos, npos + 1 wraps to 0 and the whole text would be kept.
  length = length.substr(length.find('{') + 1);
  length.pop_back();
  if (length.front() == ' ') length.erase(0, 1);
  row("length", length + " (" + std::to_string(s.length_seconds) + " s)");
  for (std::size_t c = 0; c < s.channels.size(); ++c) {
    const raw::ChannelSummary& ch = s.channels[c];
    std::string site = Latin1ToUtf8(ch.site);
    std::string samples = std::to_string(ch.samples) + " samples";
    // The two counts differ when the file holds fewer samples than its block headers state, and
    // then both are shown.
    if (ch.stated_samples != ch.samples)
      samples += " of the " + std::to_string(ch.stated_samples) + " stated";
    row("channel " + std::to_string(c), raw::PadRight(site.empty() ? "(no site)" : site, 10) +
                                            " scale " + RoundTrip(ch.scale) + ", " + samples +
                                            (ch.counted ? "" : " (not counted in the length)"));
  }
  row("comment", s.comment ? Latin1ToUtf8(*s.comment) : "(none)");
  row("events", std::to_string(s.events));
  // The text form leaves this row out for a whole recording, whereas the JSON form has the
  // "ends_early" key in either case, with null.
  if (!s.cut_short.empty())
    row("ends early", raw::CutShortText(s.file_size, s.cut_short) +
                          "; the file was cut short, copy it again from where it came from");
  return 0;
}

// The JSON is printed before the check for a cut file. Such a recording therefore still gives its
// result and status 0, with the warning on standard error.
int RunInfo(const std::string& path) {
  auto file = RandomAccessFile::Open(PathFromUtf8(path));
  if (!file) return Fail(file.error().message);
  auto info = raw::rawinfofd(*file, 0, path);
  if (!info) return Fail(NotReadable(path));
  PrintLine(json{{"samples", info->samples},
                 {"clock_rate", info->clock_rate},
                 {"events", EventsJson(info->events)},
                 {"sites", SitesJson(info->events.sites)}}
                .dump());
  // "samples" is what the first channel's block headers state; a file that ends before its
  // data does is told on standard error.
  if (const auto cut = raw::ChannelsCutShort(*file); !cut.empty())
    Warn(EndsEarly(path, file->size(), cut));
  return 0;
}

int RunCb(const std::string& path) {
  const auto cb = raw::ReadControlEntries(PathFromUtf8(path), 0);
  if (!cb) return Fail(NotReadable(path));
  json entries = json::array();
  // The entry's text is written as hexadecimal, so bytes that are not valid UTF-8 can still stand
  // in a JSON string.
  for (const raw::ControlEntry& e : *cb)
    entries.push_back({e.length, e.action, e.time, HexText(e.text)});
  PrintLine(json{{"status", raw::kStatusOk}, {"entries", std::move(entries)}}.dump());
  return 0;
}

// rawdate is given the path and opens the file itself, so a file that cannot be opened is also
// answered through NotReadable.
int RunDate(const std::string& path) {
  const auto text = raw::rawdate(PathFromUtf8(path), 0);
  if (!text) return Fail(NotReadable(path));
  PrintLine(*text);
  return 0;
}

int RunField(const std::string& path, const std::string& name) {
  // The name is checked before the file is opened, so a misspelt one gets its own message and is
  // not taken for an unreadable recording. The comparison is exact, so lower case does not match.
  // The 17 in the message is typed in and has to follow the length of HEADERFIELDNAMES.
  const bool known = name == "ALL" ||
                     std::find(raw::HEADERFIELDNAMES.begin(), raw::HEADERFIELDNAMES.end(), name) !=
                         raw::HEADERFIELDNAMES.end();
  if (!known)
    return Fail("unknown header field \"" + name + "\"; `corvane raw field FILE ALL` lists the " +
                "17 names");
  auto file = RandomAccessFile::Open(PathFromUtf8(path));
  if (!file) return Fail(file.error().message);
  const auto value = raw::rawheaderfield(*file, name, false);
  if (!value) return Fail(NotReadable(path));
  // The value is a text, a number or, for ALL, a list of names. The last branch uses std::get,
  // which throws if the variant ever holds a further type, so a new one needs its own branch here.
  if (const auto* text = std::get_if<std::string>(&*value)) {
    PrintLine(Latin1ToUtf8(*text));
  } else if (const auto* number = std::get_if<std::uint64_t>(&*value)) {
    PrintLine(std::to_string(*number));
  } else {
    for (const std::string& n : std::get<std::vector<std::string>>(*value)) PrintLine(n);
  }
  return 0;
}

int RunParams(const std::string& path) {
  auto file = RandomAccessFile::Open(PathFromUtf8(path));
  if (!file) return Fail(file.error().message);
  const auto params = raw::rawparams(*file);
  if (!params) return Fail(NotReadable(path));
  // A flat array with the channel count first and the scales after it, for example [2, 0.5, 0.5].
  json out = {params->count};
  for (double s : params->scales) out.push_back(s);
  PrintLine(out.dump());
  return 0;
}

// Returns the reader's error codes as exit statuses, where the other subcommands return kFailed.
// The help of `read` lists them, so changing a code changes what scripts see.
int RunRead(const std::string& path, std::size_t channel, bool values) {
  auto file = RandomAccessFile::Open(PathFromUtf8(path));
  if (!file) {
    Fail(file.error().message);
    // A file that cannot be opened has the status of a failed read. The return value of Fail is
    // dropped here on purpose of that status.
    return raw::kReadFailed;
  }
  // Prints the message that fits the code and returns the code itself, so that both kinds of read
  // below can end with `return explain(...)`.
  const auto explain = [&](int code) {
    switch (code) {
      case raw::kNoSuchChannel:
        Fail(path + ": no channel " + std::to_string(channel) +
             "; channels count from 0 (see `corvane raw field FILE NUMBERCHANNELS`)");
        break;
      case raw::kInvalidVersion:
        Fail(path + ": not a RAW recording of version 104, 106, 108 or 110");
        break;
      case raw::kNoData:
        Fail(path + ": channel " + std::to_string(channel) + " holds no data blocks");
        break;
      default:
        Fail(path + ": a read failed; the recording is cut short or damaged");
    }
    return code;
  };
  // The output is gathered whole and printed at the end, so a failed read leaves standard output
  // empty and not half filled.
  std::string out;
  if (values) {
    const auto samples = raw::rawreadvalues(*file, channel);
    if (!samples) return explain(samples.error().code);
    // The inner brackets make both additions append to `out` in turn, without building a temporary
    // line.
    for (double v : *samples) (out += RoundTrip(v)) += '\n';
  } else {
    // Samples are 16-bit, so each segment is walked two bytes at a time. The test on i + 1 ignores
    // an odd byte at the end: a segment of 5 bytes gives the samples at 0 and 2. A sample is not
    // joined across two segments.
    const auto segments = raw::rawread(*file, channel);
    if (!segments) return explain(segments.error().code);
    for (const Bytes& seg : *segments)
      for (std::size_t i = 0; i + 1 < seg.size(); i += 2)
        (out += std::to_string(DecodeInt16(seg.data() + i))) += '\n';
  }
  PrintOut(out);
  return 0;
}

int RunAge(const std::string& birthdate) {
  // Serves purely as a check that the text is a date. The age is then worked out from the text
  // again.
  if (!raw::_rawdb(birthdate))
    return Fail("\"" + birthdate + "\" is not a date; give the birthdate as MM/DD/YYYY");
  // RealText keeps the decimal point, so a whole age prints as "30.0".
  PrintLine(RealText(raw::rawageofclient(birthdate)));
  return 0;
}

}  // namespace

void RegisterRawCommands(CLI::App& app, Registry& reg) {
  CLI::App* raw = app.add_subcommand("raw", "Inspect and rewrite RAW recordings");
  raw->require_subcommand(1);

  // One set of arguments for all the subcommands below, several of which bind the same `file` or
  // `as_json`. They cannot collide, because require_subcommand(1) allows one subcommand per run.
  struct Args {
    std::optional<std::string> store, root;
    std::string client, file, name, birthdate;
    std::size_t channel = 0;
    bool paths = false, as_json = false, values = false;
  };
  // Each handler captures a share of this, since it runs after the function has returned.
  auto args = std::make_shared<Args>();

  CLI::App* list = raw->add_subcommand(
      "list",
      "List the recordings of a client store, one catalogue line per recording: each client "
      "folder's own recordings, then those of its SMR folder (where imports go), under the "
      "client's name");
  list->add_option("STORE", args->store,
                   "The client store folder (default: the store the paths file under the root "
                   "names, as for import)");
  list->add_option("--root", args->root, RootOptionHelp("when STORE is not given"));
  list->add_option("--client", args->client, "Only the client folder with this name (any case)");
  list->add_flag("--paths", args->paths, "End each line with (format string:file name)");
  list->add_flag("--json", args->as_json, "Print {\"lines\": [...], \"paths\": [...]}");
  // The arguments are read inside the handler, when parsing has filled them in. Reading them here
  // would give the defaults.
  reg.Add(list, [args] {
    return RunList(args->store, args->root, args->client, args->paths, args->as_json);
  });

  CLI::App* show = raw->add_subcommand(
      "show",
      "Describe one recording: format, client, sex, birth date, start, clock rate, length, "
      "each channel's site, scale and samples, the comment and the count of further events");
  show->add_option("FILE", args->file, "The RAW recording")->required();
  show->add_flag("--json", args->as_json, "Print the same as one JSON object");
  reg.Add(show, [args] { return RunShow(args->file, args->as_json); });

  CLI::App* info = raw->add_subcommand(
      "info", "Print a recording's samples, clock rate, events and sites as JSON");
  info->add_option("FILE", args->file, "The RAW recording")->required();
  reg.Add(info, [args] { return RunInfo(args->file); });

  CLI::App* cb = raw->add_subcommand("cb", "Print a recording's control entries as JSON");
  cb->add_option("FILE", args->file, "The RAW recording")->required();
  reg.Add(cb, [args] { return RunCb(args->file); });

  CLI::App* date =
      raw->add_subcommand("date", "Print a recording's start (YYYY-MM-DD HH:MM) and length");
  date->add_option("FILE", args->file, "The RAW recording")->required();
  reg.Add(date, [args] { return RunDate(args->file); });

  CLI::App* field = raw->add_subcommand(
      "field", "Print one header field by its upper-case name; ALL lists the names");
  field->add_option("FILE", args->file, "The RAW recording")->required();
  field->add_option("NAME", args->name, "Field name, e.g. CLOCKRATE, or ALL")->required();
  reg.Add(field, [args] { return RunField(args->file, args->name); });

  CLI::App* params = raw->add_subcommand("params", "Print [channel count, scale, ...] as JSON");
  params->add_option("FILE", args->file, "The RAW recording")->required();
  reg.Add(params, [args] { return RunParams(args->file); });

  CLI::App* read = raw->add_subcommand(
      "read",
      "Print a channel's samples, one per line (exit status on failure: 1 no such channel, "
      "2 version not valid, 3 read failed, 4 no data)");
  read->add_option("FILE", args->file, "The RAW recording")->required();
  // The channel is stored in an unsigned type, so a negative number is turned away by the check on
  // the typed text.
  read->add_option("CHANNEL", args->channel, "Channel number, from 0")
      ->required()
      ->check(NotNegative());
  read->add_flag("--values", args->values, "Print sample x scale instead of the counts");
  reg.Add(read, [args] { return RunRead(args->file, args->channel, args->values); });

  CLI::App* age = raw->add_subcommand("age", "Print the age in years of a client born on a date");
  age->add_option("BIRTHDATE", args->birthdate, "The birthdate as MM/DD/YYYY")->required();
  reg.Add(age, [args] { return RunAge(args->birthdate); });

  // The rewriting commands are added to the same `raw` parent, so its rule of one subcommand per
  // run covers them as well.
  RegisterRawRewriteCommands(*raw, reg);
}

}  // namespace corvane::cli
