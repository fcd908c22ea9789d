// `corvane raw list|info|cb|date|field|params|read|age`, run as a program in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "raw/compat.h"
#include "raw/writer.h"
#include "support/raw_builder.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "util/calendar.h"

namespace corvane::raw {
namespace {

namespace fs = std::filesystem;
using corvane::testing::BuildRaw;
using corvane::testing::CliResult;
using corvane::testing::DefaultRawSpec;
using corvane::testing::ReadFile;
using corvane::testing::RunCorvane;
using corvane::testing::TempDir;
using corvane::testing::WhyCorvaneCannotRun;
using corvane::testing::WriteFile;
using nlohmann::json;

// Gives each test its own temporary folder holding one small converted recording,
// store/Import/IMPORT1.RAW. The tests run the built program on it and check exit status, standard
// output and standard error, so the literals in SetUp reappear in the expected texts. A change to
// a sample, scale, label, date or comment here has to be carried into those texts.
class RawCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and the test body is then not run either, so a machine that
    // cannot start the program reports a skip with the reason instead of a row of failures.
    if (const std::string why = WhyCorvaneCannotRun(); !why.empty()) GTEST_SKIP() << why;
    // Channel 0 starts with four distinct values, negative ones included, and is filled up with
    // ones to 1000 samples. At the clock rate of 256 per second, 1000 samples last 3.9 seconds,
    // which the program shows as 0:04.
    std::vector<std::int16_t> a{80, -8, -9, 7}, b(1000, 3);
    a.resize(1000, 1);
    std::vector<ChannelSamples> data{{a}, {b}};
    const double sf[] = {0.1, 0.5};
    // The start is day 2008-05-22 and 36000 seconds after midnight, printed as 10:00. The ü in the
    // name is two UTF-8 bytes here and is expected back in that form from `raw field` and `raw
    // show`.
    const ClientRecord client{"C0042", "M\xc3\xbcller",         *DayNumber(2004, 5, 6),
                              "M",     *DayNumber(2008, 5, 22), 36000};
    fs::create_directories(dir_ / "store" / "Import");
    // A fatal failure in SetUp keeps the test body from running, so no test works on a missing
    // recording. The folder has to exist before this call.
    ASSERT_EQ(create_pseudo_file(rec_, 256, data, "caf\xc3\xa9", {"C3", "C4"}, sf, client), 0);
  }

  CliResult Corvane(std::initializer_list<std::string> args) {
    return RunCorvane(dir_.path(), std::vector<std::string>(args));
  }

  // Must stay declared before rec_: members are initialised in declaration order, and the path of
  // the recording is built from this folder.
  TempDir dir_;
  const fs::path rec_ = dir_ / "store" / "Import" / "IMPORT1.RAW";
};

TEST_F(RawCliTest, HelpDescribesEachCommand) {
  for (const char* command :
       {"list", "show", "info", "cb", "date", "field", "params", "read", "age"}) {
    const CliResult run = Corvane({"raw", command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_THAT(run.out, ::testing::HasSubstr(std::string("raw ") + command));
  }
}

TEST_F(RawCliTest, ListPrintsCatalogueLines) {
  // The folder is named Import, but the line starts with it in lower case. The space at the end
  // belongs to the line: with --paths the path follows it directly.
  const std::string line = "import 2008-05-22 10:00 { 0:04}   C3 C4           caf\xc3\xa9 ";
  CliResult run = Corvane({"raw", "list", (dir_ / "store").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, line + "\n");

  // The lower-case name given to --client selects the folder Import, and the path is shown in the
  // shortened form that starts with CCIRI.
  run = Corvane({"raw", "list", (dir_ / "store").string(), "--client", "import", "--paths"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, line + "(CCIRI:IMPORT1.RAW)\n");

  run = Corvane({"raw", "list", (dir_ / "store").string(), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string path = rec_.generic_string();
  // The JSON paths use backslashes on whichever platform the test runs, so the expected path is
  // converted from its forward-slash form.
  std::replace(path.begin(), path.end(), '/', '\\');
  EXPECT_EQ(json::parse(run.out), (json{{"lines", {line}}, {"paths", {path}}}));

  // A client without recordings is an empty result and not a failure: status 0 and no output,
  // unlike a folder that does not exist, which gives status 1.
  run = Corvane({"raw", "list", (dir_ / "store").string(), "--client", "nobody"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
}

// Line breaks and other control characters in a comment, a site label or a folder name are
// written out, so that each recording stays one line; --json gives the texts as they are.
TEST_F(RawCliTest, ListKeepsOneLinePerRecording) {
  // Removes the recording made by SetUp, so that the listing holds just the one created below.
  fs::remove_all(dir_ / "store" / "Import");
  std::vector<std::int16_t> a(1000, 1);
  std::vector<ChannelSamples> data{{a}, {a}};
  const double sf[] = {0.1, 0.5};
  const fs::path folder = dir_ / "store" / "Tab\tFolder";
  fs::create_directories(folder);
  ASSERT_EQ(create_pseudo_file(folder / "X.RAW", 256, data, "eyes\nclosed\t\\ ok",
                               {"C3\r", "C4\x7f"}, sf, {"C", "N", 0, "M", 733184, 36000}),
            0);
  // The text as kept in the recording, with the raw control characters. The labels take a column
  // 16 wide: "C3\r C4\x7f" is 7 characters, so 9 spaces follow.
  const std::string stored =
      "tab\tfolder 2008-05-22 10:00 { 0:04}   C3\r C4\x7f         eyes\nclosed\t\\ ok ";
  CliResult run = Corvane({"raw", "list", (dir_ / "store").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The same 9 spaces follow the labels here, although the written-out forms are longer: the
  // padding is that of the stored text. A backslash in the comment is doubled, so a stored
  // backslash followed by n cannot be mistaken for a line break.
  EXPECT_EQ(
      run.out,
      "tab\\tfolder 2008-05-22 10:00 { 0:04}   C3\\r C4\\x7F         eyes\\nclosed\\t\\\\ ok \n");

  run = Corvane({"raw", "list", "--json", (dir_ / "store").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The one line break is the one that ends the output. Those inside the comment are escaped by
  // JSON and come back as real characters when parsed.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
  EXPECT_EQ(json::parse(run.out)["lines"], json::array({stored}));
}

TEST_F(RawCliTest, InfoCbDateFieldParams) {
  CliResult run = Corvane({"raw", "info", rec_.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // Compared as text, which fixes the key order and the spacing too. The recording's comment
  // appears as an event at time 0, and the label list starts with the channel count, 2, followed
  // by four places, the unused ones empty.
  EXPECT_EQ(run.out,
            "{\"samples\":1000,\"clock_rate\":256,\"events\":[[0,0,\"caf\xc3\xa9\"]],"
            "\"sites\":[2,\"C3\",\"C4\",\"\",\"\"]}\n");

  run = Corvane({"raw", "cb", rec_.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // Parsed before comparing, so layout does not matter. The texts are eight bytes written in
  // hexadecimal and filled with zeros; the é of the comment is the single byte e9, while `raw
  // info` prints it as two UTF-8 bytes.
  EXPECT_EQ(json::parse(run.out),
            json::parse(R"({"status": 0, "entries": [[16, 61440, 0, "636166e900000000"],
                            [16, 16384, 0, "4333000000000000"],
                            [16, 16385, 0, "4334000000000000"]]})"));

  run = Corvane({"raw", "date", rec_.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "2008-05-22 10:00 { 0:04}\n");

  // BSEX is printed as a number: 77 is the character code of M. An empty field still gives its
  // line break, so the output of a successful call has a line even without a value.
  struct Case {
    std::string name, want;
  } fields[] = {{"CLOCKRATE", "256\n"},
                {"NUMBERCHANNELS", "2\n"},
                {"BSEX", "77\n"},
                {"FILLER", "\n"},
                {"CLIENTNAME", "M\xc3\xbcller\n"}};
  for (const Case& c : fields) {
    run = Corvane({"raw", "field", rec_.string(), c.name});
    EXPECT_EQ(run.status, 0) << c.name << run.err;
    EXPECT_EQ(run.out, c.want) << c.name;
  }
  // ALL prints the field names and not their values, one to a line. The count of 17 catches a name
  // added or lost between the two at either end.
  run = Corvane({"raw", "field", rec_.string(), "ALL"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::StartsWith("FILETYPE\nVERSION\n"));
  EXPECT_THAT(run.out, ::testing::EndsWith("XGUID\nDEVICETYPE\n"));
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 17);

  run = Corvane({"raw", "params", rec_.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The channel count comes first, then one scale per channel in channel order.
  EXPECT_EQ(run.out, "[2,0.1,0.5]\n");
}

TEST_F(RawCliTest, ShowDescribesTheRecording) {
  CliResult run = Corvane({"raw", "show", rec_.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The length is rounded: 1000 samples / 256 per second = 3.906, shown as 4 s. The comment has a
  // line of its own and is not counted under events, although `raw info` lists it there.
  EXPECT_EQ(run.out,
            "format      106 (CCIRI)\n"
            "client      C0042 \"M\xc3\xbcller\"\n"
            "sex         M\n"
            "birth date  2004-05-06\n"
            "start       2008-05-22 10:00:00\n"
            "clock rate  256 per second\n"
            "length      0:04 (4 s)\n"
            "channel 0   C3         scale 0.1, 1000 samples\n"
            "channel 1   C4         scale 0.5, 1000 samples\n"
            "comment     caf\xc3\xa9\n"
            "events      0\n");

  // A format-104 recording has no extended block: no sex and no birth date.
  auto old = DefaultRawSpec(104);
  old.channels[0].blocks = {{{1, 2, 3}}};
  WriteFile(dir_ / "v104.raw", BuildRaw(old).bytes);
  run = Corvane({"raw", "show", "--json", (dir_ / "v104.raw").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const json got = json::parse(run.out);
  EXPECT_EQ(got["format"], 104);
  // Absent values are null in the JSON, not an empty text or day 0, so a reader can tell "not
  // recorded" from a real value.
  EXPECT_TRUE(got["sex"].is_null());
  EXPECT_TRUE(got["birth_date"].is_null());
  // Guards the next line: indexing an empty constant array would be undefined, so the test has to
  // stop here.
  ASSERT_FALSE(got["channels"].empty());
  EXPECT_EQ(got["channels"][0]["samples"], 3);
}

// A recording whose file ends before its data does: `raw show` gives the samples the file holds
// and a line (and a JSON field) saying where it ends; `raw info` keeps its output and warns on
// standard error. Each channel's data block holds 1000 samples, channel 1's last in the file.
TEST_F(RawCliTest, ShowAndInfoSayARecordingEndsEarly) {
  const std::string whole = ReadFile(rec_);
  // 2014 bytes are a 14-byte block header and 1000 samples of 2 bytes. Counting back from the end
  // works because this block is the last thing in the file.
  const std::size_t block1 = whole.size() - 2014;  // channel 1's data block
  // The cuts follow from the sizes. Losing 1000 bytes loses 500 samples, so 500 of 1000 remain. A
  // cut at block1 removes channel 1's block header as well, and with it the stated count, which is
  // why that channel reports 0 stated samples and not 1000.
  const struct {
    std::string what;
    std::size_t keep;
    std::string channel0, channel1;  // the samples text of each channel's `raw show` line
    std::uint64_t held0, held1;
    std::string ends;  // after "at byte KEEP: "
    json ends_json;
  } cases[] = {
      {"cut in channel 1",
       whole.size() - 1000,
       "1000 samples",
       "500 samples of the 1000 stated",
       1000,
       500,
       "channel 1 holds 500 of the 1000 samples its data blocks state",
       {{"file_bytes", whole.size() - 1000},
        {"channels", {{{"channel", 1}, {"samples", 500}, {"stated_samples", 1000}}}}}},
      {"cut before channel 1",
       block1,
       "1000 samples",
       "0 samples",
       1000,
       0,
       "channel 1 holds none, its data lies past the end",
       {{"file_bytes", block1},
        {"channels", {{{"channel", 1}, {"samples", 0}, {"stated_samples", 0}}}}}},
      {"cut in channel 0",
       block1 - 1000,
       "500 samples of the 1000 stated",
       "0 samples",
       500,
       0,
       "channel 0 holds 500 of the 1000 samples its data blocks state; channel 1 holds none, its "
       "data lies past the end",
       {{"file_bytes", block1 - 1000},
        {"channels",
         {{{"channel", 0}, {"samples", 500}, {"stated_samples", 1000}},
          {{"channel", 1}, {"samples", 0}, {"stated_samples", 0}}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string cut = (dir_ / "cut.raw").string();
    WriteFile(cut, whole.substr(0, c.keep));
    const std::string ends = "at byte " + std::to_string(c.keep) + ": " + c.ends;

    CliResult run = Corvane({"raw", "show", cut});
    ASSERT_EQ(run.status, 0) << run.err;
    // The line breaks on both sides pin the whole lines: a channel that is complete must show its
    // plain count, without "of the 1000 stated".
    EXPECT_THAT(run.out,
                ::testing::HasSubstr("channel 0   C3         scale 0.1, " + c.channel0 +
                                     "\nchannel 1   C4         scale 0.5, " + c.channel1 + "\n"));
    EXPECT_THAT(run.out, ::testing::EndsWith("\nends early  " + ends +
                                             "; the file was cut short, copy it again from where "
                                             "it came from\n"));

    run = Corvane({"raw", "show", "--json", cut});
    ASSERT_EQ(run.status, 0) << run.err;
    const json got = json::parse(run.out);
    EXPECT_EQ(got["channels"][0]["samples"], c.held0);
    EXPECT_EQ(got["channels"][1]["samples"], c.held1);
    // Lists just the channels that lost samples; in the first case channel 0 is whole and does not
    // appear.
    EXPECT_EQ(got["ends_early"], c.ends_json) << got["ends_early"].dump();

    run = Corvane({"raw", "info", cut});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(json::parse(run.out)["samples"], 1000);  // as channel 0's block headers state
    EXPECT_EQ(run.err, "corvane raw: warning: " + cut + " ends early, " + ends +
                           ". The file was cut short; copy it again from where it came from.\n");
  }
  // A whole recording says nothing of the kind.
  CliResult run = Corvane({"raw", "show", "--json", rec_.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(json::parse(run.out)["ends_early"].is_null());
  run = Corvane({"raw", "info", rec_.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

TEST_F(RawCliTest, ReadCountsAndValuesReadBackExactly) {
  CliResult run = Corvane({"raw", "read", rec_.string(), "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  // These are the stored counts, before any scale is applied, one per line.
  EXPECT_THAT(run.out, ::testing::StartsWith("80\n-8\n-9\n7\n1\n"));
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1000);

  run = Corvane({"raw", "read", rec_.string(), "0", "--values"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream in(run.out);
  const std::int16_t want[] = {80, -8, -9, 7, 1};
  for (std::int16_t s : want) {
    std::string text;
    ASSERT_TRUE(std::getline(in, text));
    // Compared for exact equality, so the program must print enough digits to restore the same
    // double. In binary arithmetic 7 * 0.1 is 0.7000000000000001, and an output of 0.7 would fail
    // here.
    EXPECT_EQ(std::stod(text), s * 0.1) << text;
  }
}

TEST_F(RawCliTest, FailuresGiveMessagesAndStatus) {
  auto bad = DefaultRawSpec(105);
  bad.channels[0].blocks = {{{1}}};
  WriteFile(dir_ / "v105.raw", BuildRaw(bad).bytes);
  // This recording is valid but its channel has no data block, which `raw read` tells apart from a
  // damaged file with status 4.
  auto empty = DefaultRawSpec(106);
  WriteFile(dir_ / "empty.raw", BuildRaw(empty).bytes);
  // 640 bytes are fewer than the 2014 of channel 0's data block alone, so reading that channel
  // cannot succeed.
  WriteFile(dir_ / "cut.raw", ReadFile(rec_).substr(0, 640));
  const std::string missing = (dir_ / "missing.raw").string();
  struct Case {
    std::vector<std::string> args;
    // `raw read` tells its failures apart: 1 for a channel that does not exist (2, where there are
    // 0 and 1), 2 for the version, 3 for a file that cannot be read, 4 for no data. The other
    // commands here give 1 for the same files. A missing argument gives 2 as well.
    int status;
  } cases[] = {
      {{"raw", "read", rec_.string(), "2"}, 1},
      {{"raw", "read", (dir_ / "v105.raw").string(), "0"}, 2},
      {{"raw", "read", (dir_ / "cut.raw").string(), "0"}, 3},
      {{"raw", "read", missing, "0"}, 3},
      {{"raw", "read", (dir_ / "empty.raw").string(), "0"}, 4},
      {{"raw", "info", (dir_ / "v105.raw").string()}, 1},
      {{"raw", "info", missing}, 1},
      {{"raw", "cb", (dir_ / "v105.raw").string()}, 1},
      {{"raw", "date", missing}, 1},
      {{"raw", "field", rec_.string(), "NOPE"}, 1},
      {{"raw", "field", (dir_ / "v105.raw").string(), "VERSION"}, 1},
      {{"raw", "params", missing}, 1},
      {{"raw", "list", missing}, 1},
      {{"raw", "age", "13/40/2000"}, 1},
      {{"raw", "read", rec_.string()}, 2},  // usage error
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    CliResult run;
    // Corvane takes an initializer_list, which cannot be built from a vector, so the arguments are
    // spelled out by number. The cases have 3 or 4; a case of another length needs a branch here,
    // or no program is run for it.
    switch (c.args.size()) {
      case 3:
        run = Corvane({c.args[0], c.args[1], c.args[2]});
        break;
      case 4:
        run = Corvane({c.args[0], c.args[1], c.args[2], c.args[3]});
        break;
    }
    EXPECT_EQ(run.status, c.status) << shown;
    // A failure leaves standard output empty, so a script that reads it does not take a message
    // for data.
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_FALSE(run.err.empty()) << shown;
  }
}

TEST_F(RawCliTest, AgeOfAClient) {
  const CliResult run = Corvane({"raw", "age", "5/6/2004"});
  ASSERT_EQ(run.status, 0) << run.err;
  const double age = std::stod(run.out);
  // The age grows with the date of the run, so it is checked against bounds: someone born in 2004
  // is over 20 from 2024 on and under 120 until 2124.
  EXPECT_GT(age, 20.0);
  EXPECT_LT(age, 120.0);
}

}  // namespace
}  // namespace corvane::raw
