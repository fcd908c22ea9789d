// Writes the seed corpora of the fuzz targets: `fuzz_seeds DIR` makes DIR/<target>/ with small
// files from the project's own RAW writer, the test builders of RAW and EDF files, and a few
// INI and date texts. Targets that take leading choice bytes get them prefixed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "raw/compat.h"
#include "raw/writer.h"
#include "support/edf_builder.h"
#include "support/raw_builder.h"
#include "support/temp_dir.h"

namespace {

using namespace corvane;
namespace fs = std::filesystem;
using testing::WriteFile;

// The prefix goes first because Choices takes its bytes from the front of an input and leaves the
// remainder as the payload.
void Put(const fs::path& dir, const std::string& name, const Bytes& prefix, const Bytes& body) {
  Bytes all = prefix;
  all.insert(all.end(), body.begin(), body.end());
  WriteFile(dir / name, all);
}
// Copies by the view's length, so zero bytes inside a RAW file held in a string are kept; a C
// string ends at its first zero.
Bytes B(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

std::vector<std::pair<std::string, Bytes>> RawSeeds(const fs::path& scratch) {
  std::vector<std::pair<std::string, Bytes>> out;
  raw::ClientRecord client{"C0042", "Test Client", 731000, "M", 733184, 36000};
  std::vector<std::int16_t> ramp(60);
  // Sixty samples rise by 100 from -3000 to 2900, so both signs occur and every value fits 16
  // bits.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i * 100 - 3000);
  for (std::size_t channels : {2u, 4u}) {
    std::vector<raw::ChannelSamples> data(channels, raw::ChannelSamples{ramp});
    std::vector<double> sf(channels, 0.5);
    // Both channel counts use the same scratch file, so its bytes go into `out` before the next
    // pass writes it again.
    const fs::path p = scratch / "w.raw";
    if (raw::create_pseudo_file(p, 256, data, "09/16/1987 20:35:00", raw::kDefaultSites, sf,
                                client) != 0)
      std::abort();
    out.push_back({"writer" + std::to_string(channels), B(testing::ReadFile(p))});
  }
  for (std::uint16_t version : {104, 106, 108, 110}) {
    testing::RawSpec s = testing::DefaultRawSpec(version, 2);
    s.extended.filler = version == 108 ? "PB=422p x" : "";
    s.channels[0].header.device_type = 1;
    // The two channels differ on purpose in shape: blocks of four and two samples against a single
    // block of three, with a rate divisor set on the second channel only.
    s.channels[0].blocks = {{{1, 2, 3, -4}, std::nullopt}, {{5, 6}, std::nullopt}};
    s.channels[1].blocks = {{{7, 8, 9}, std::nullopt}};
    s.channels[1].header.rate_divisor = 2;
    // Events are spread over two control blocks, three in the first and two in the second.
    s.control = {
        {{testing::RawEvent(0, 0, "a comment"), testing::RawSite(0, "C3-A1"),
          testing::RawSite(1, "C4-A2")},
         std::nullopt},
        {{testing::RawEvent(19, 512, "marker"), testing::RawEvent(3, 1024)}, std::nullopt}};
    out.push_back({"built" + std::to_string(version), testing::BuildRaw(s).bytes});
  }
  return out;
}

// Three shapes: one signal over two records, an EDF+C file whose annotation signal comes before
// the EEG signals, and a file with no signals added.
std::vector<std::pair<std::string, Bytes>> EdfSeeds() {
  std::vector<std::pair<std::string, Bytes>> out;
  testing::EdfBuilder one;
  one.AddSignal({.samples_per_record = 16});
  one.records = 2;
  out.push_back({"one", one.Build()});
  testing::EdfBuilder plus;
  plus.reserved = "EDF+C";
  plus.AddSignal({.label = "EDF Annotations", .samples_per_record = 8});
  plus.AddSignal({.label = "EEG C3-A1", .samples_per_record = 10});
  plus.AddSignal({.label = "EEG C4", .dig_max = "0", .samples_per_record = 4});
  out.push_back({"plus", plus.Build()});
  testing::EdfBuilder none;
  out.push_back({"none", none.Build()});
  return out;
}

// References between options range from simple to endless: v1 reaches x through three steps, while
// a and b in [loop] name each other. The second text repeats section [s].
const char* const kIniSeeds[] = {
    "; comment\n[DEFAULT]\nroot = C:/Corvane\n\n[Paths]\nClient_info = %(root)s/Clients\n"
    "multi = first\n  second\n\tthird\nempty = \"\"\nrem a remark\n# other\n",
    "key = before any section\nother: value ; trailing comment\n[s]\nx=1\n[s]\ny = %(x)s%(x)s\n",
    "[a]\nv1 = %(v2)s\nv2 = %(v3)s\nv3 = %(v4)s\nv4 = x\n",
    "[loop]\na = %(b)s\nb = %(a)s\n",
    "[Client]\nCode = IMPORT\r\nName = IMPORT\r\nGUID = 0123456789ABCDEFGHJKLMNPQR\r\n",
};

// Each text is given to every parser in fuzz_texts, so a date also serves as a malformed GUID.
// 2/30/2015 has the form of a date but is no calendar day.
const char* const kTextSeeds[] = {
    "{6B29FC40-CA47-1067-B31D-00DD010662DA}",
    "0123456789ABCDEFGHJKLMNPQR",
    "5/6/2004",
    "09/16/1987 20:35:00",
    "09/16/1987 12.00.00",
    "1/2/3",
    "02-AUG-1951",
    "16.09.87",
    "20.35.00",
    "20150916",
    "2/30/2015",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  const testing::TempDir scratch;
  // Called again for each seed; create_directories accepts a folder that already exists.
  const auto dir = [&](const char* target) {
    fs::create_directories(root / target);
    return root / target;
  };

  for (const auto& [name, bytes] : RawSeeds(scratch.path())) {
    Put(dir("fuzz_raw_channels"), name, {}, bytes);
    // Five choice bytes: one for `why`, then four for the base offset.
    Put(dir("fuzz_raw_events"), name, {0, 0, 0, 0, 0}, bytes);
    // Byte 2 gives why = 2, and the next four, lowest first, give base 0x0252 = 594.
    Put(dir("fuzz_raw_events"), name + "-why2", {2, 0x52, 0x02, 0, 0}, bytes);
    Put(dir("fuzz_raw_catalogue"), name, {1}, bytes);
    // Nine choice bytes: the mode, then four each for the start and the length. An even mode
    // copies without a range.
    Put(dir("fuzz_raw_rewrite"), name + "-copy", {0, 0, 0, 0, 0, 0, 0, 0, 0}, bytes);
    // Mode 1 selects the range and shifts the start right by 1 and the length by 0: start = 10 >>
    // 1 = 5, end = 5 + 20 = 25.
    Put(dir("fuzz_raw_rewrite"), name + "-trim", {1, 10, 0, 0, 0, 20, 0, 0, 0}, bytes);
  }
  for (const auto& [name, bytes] : EdfSeeds()) Put(dir("fuzz_edf"), name, {}, bytes);
  int i = 0;
  for (const char* text : kIniSeeds) {
    Put(dir("fuzz_ini_load"), "ini" + std::to_string(i), {}, B(text));
    // The index doubles as the mode byte: 1 adds the "nodot" key, 2 sorts with "plain", 3 does
    // both. 4 acts like 0, since bit 2 counts only together with bit 1.
    Put(dir("fuzz_ini_merge"), "ini" + std::to_string(i), {static_cast<std::uint8_t>(i)}, B(text));
    ++i;
  }
  i = 0;
  for (const char* text : kTextSeeds)
    Put(dir("fuzz_texts"), "t" + std::to_string(i++), {}, B(text));
  return 0;
}
