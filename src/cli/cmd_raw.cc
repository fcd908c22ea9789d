// `corvane raw ...`: the RAW readers on the command line. The output formats are a contract
// that scripts rely on; every failure prints a message on standard error and exits non-zero.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <variant>

#include "cli/commands.h"
#include "raw/dates.h"
#include "raw/reader.h"
#include "util/file.h"
#include "util/file_kind.h"
#include "util/path_text.h"
#include "util/text.h"

namespace corvane::cli {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr int kFailed = 1;

int Fail(const std::string& message) {
  std::fprintf(stderr, "corvane raw: %s\n", message.c_str());
  return kFailed;
}

void PrintLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

// Shortest text that reads back as exactly `v`.
std::string RoundTrip(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// As RoundTrip, with ".0" added to whole numbers ("1.0", not "1").
std::string RealText(double v) {
  std::string s = RoundTrip(v);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

json EventsJson(const raw::EventList& list) {
  json events = json::array();
  for (const raw::Event& e : list.events) {
    json item = {e.kind, e.time};
    if (e.text) item.push_back(Latin1ToUtf8(*e.text));
    events.push_back(std::move(item));
  }
  return events;
}

json SitesJson(const raw::Sites& s) {
  json out = {s.count};
  for (const std::string& label : s.labels) out.push_back(Latin1ToUtf8(label));
  return out;
}

std::string NotReadable(const std::string& file) {
  if (auto regular = CheckRegularFile(PathFromUtf8(file)); !regular) return regular.error().message;
  return file +
         ": cannot read it as a RAW recording of version 104, 106, 108 or 110; check that the "
         "file is a complete Corvane recording";
}

int RunList(const std::string& store, const std::string& client, bool paths, bool as_json) {
  std::error_code ec;
  if (!fs::is_directory(PathFromUtf8(store), ec))
    return Fail(store +
                ": not a folder; give the client store folder (it holds one folder per "
                "client)");
  const raw::Catalogue cat = raw::rawlist(PathFromUtf8(store), client, 0, paths);
  if (as_json) {
    PrintLine(json{{"lines", cat.lines}, {"paths", cat.paths}}.dump());
    return 0;
  }
  for (const std::string& line : cat.lines) PrintLine(line);
  return 0;
}

int RunInfo(const std::string& path) {
  auto info = raw::rawinfo(PathFromUtf8(path), 0);
  if (!info) return Fail(NotReadable(path));
  PrintLine(json{{"samples", info->samples},
                 {"clock_rate", info->clock_rate},
                 {"events", EventsJson(info->events)},
                 {"sites", SitesJson(info->events.sites)}}
                .dump());
  return 0;
}

int RunCb(const std::string& path) {
  const raw::ControlEntries cb = raw::rawcb(PathFromUtf8(path), 0);
  if (cb.status != raw::kStatusOk) return Fail(NotReadable(path));
  json entries = json::array();
  for (const raw::ControlEntry& e : cb.entries)
    entries.push_back({e.length, e.action, e.time, HexText(e.text)});
  PrintLine(json{{"status", cb.status}, {"entries", std::move(entries)}}.dump());
  return 0;
}

int RunDate(const std::string& path) {
  const auto text = raw::rawdate(PathFromUtf8(path), 0);
  if (!text) return Fail(NotReadable(path));
  PrintLine(*text);
  return 0;
}

int RunField(const std::string& path, const std::string& name) {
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
  json out = {params->count};
  for (double s : params->scales) out.push_back(s);
  PrintLine(out.dump());
  return 0;
}

int RunRead(const std::string& path, std::size_t channel, bool values) {
  auto file = RandomAccessFile::Open(PathFromUtf8(path));
  if (!file) {
    Fail(file.error().message);
    return raw::kReadFailed;
  }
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
  std::string out;
  if (values) {
    const auto samples = raw::rawreadvalues(*file, channel);
    if (!samples) return explain(samples.error().code);
    for (double v : *samples) (out += RoundTrip(v)) += '\n';
  } else {
    const auto segments = raw::rawread(*file, channel);
    if (!segments) return explain(segments.error().code);
    for (const Bytes& seg : *segments)
      for (std::size_t i = 0; i + 1 < seg.size(); i += 2)
        (out += std::to_string(DecodeInt16(seg.data() + i))) += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int RunAge(const std::string& birthdate) {
  if (!raw::_rawdb(birthdate))
    return Fail("\"" + birthdate + "\" is not a date; give the birthdate as MM/DD/YYYY");
  PrintLine(RealText(raw::rawageofclient(birthdate)));
  return 0;
}

}  // namespace

void RegisterRawCommands(CLI::App& app, Registry& reg) {
  CLI::App* raw = app.add_subcommand("raw", "Inspect and rewrite RAW recordings");
  raw->require_subcommand(1);

  struct Args {
    std::string store, client, file, name, birthdate;
    std::size_t channel = 0;
    bool paths = false, as_json = false, values = false;
  };
  auto args = std::make_shared<Args>();

  CLI::App* list = raw->add_subcommand(
      "list", "List the recordings of a client store, one catalogue line per recording");
  list->add_option("STORE", args->store, "The client store folder")->required();
  list->add_option("--client", args->client, "Only the client folder with this name (any case)");
  list->add_flag("--paths", args->paths, "End each line with (format string:file name)");
  list->add_flag("--json", args->as_json, "Print {\"lines\": [...], \"paths\": [...]}");
  reg.Add(list, [args] { return RunList(args->store, args->client, args->paths, args->as_json); });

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
  read->add_option("CHANNEL", args->channel, "Channel number, from 0")->required();
  read->add_flag("--values", args->values, "Print sample x scale instead of the counts");
  reg.Add(read, [args] { return RunRead(args->file, args->channel, args->values); });

  CLI::App* age = raw->add_subcommand("age", "Print the age in years of a client born on a date");
  age->add_option("BIRTHDATE", args->birthdate, "The birthdate as MM/DD/YYYY")->required();
  reg.Add(age, [args] { return RunAge(args->birthdate); });

  RegisterRawRewriteCommands(*raw, reg);
}

}  // namespace corvane::cli
