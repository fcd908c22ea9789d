// Every command of `corvane` on hostile inputs (missing, empty, truncated, garbage, cyclic or
// over-declared files, folders) ends with an exit status from 1 to 127 and a message, or
// succeeds; it never dies by a signal, an abort or a timeout.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/edf_builder.h"
#include "support/raw_builder.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::RunCorvane;
using testing::TempDir;
using testing::WriteFile;

// The seed fixes the bytes: mt19937 yields the same sequence on every platform, so a failing input
// comes back in the next run. Each byte keeps the low 8 bits of one 32-bit draw.
Bytes Garbage(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

// Takes its bytes by value, so the caller's image stays whole for the next variant. The min keeps
// a length past the end from padding the copy with zeros.
Bytes Cut(Bytes b, std::size_t n) {
  b.resize(std::min(n, b.size()));
  return b;
}

// The baseline that the damaged variants copy. Channel 0 needs two data blocks and the control
// chain needs two blocks, because the cycle variants link a second block back to the first.
testing::RawImage GoodRaw() {
  testing::RawSpec s = testing::DefaultRawSpec(106, 2);
  s.channels[0].blocks = {{{1, 2, 3, 4}, std::nullopt}, {{5, 6}, std::nullopt}};
  s.channels[1].blocks = {{{7, 8, 9}, std::nullopt}};
  s.control = {{{testing::RawEvent(0, 0, "comment"), testing::RawSite(0, "C3")}, std::nullopt},
               {{testing::RawEvent(19, 256, "mark")}, std::nullopt}};
  return testing::BuildRaw(s);
}

// Named hostile RAW files.
std::vector<std::pair<std::string, Bytes>> HostileRaws() {
  std::vector<std::pair<std::string, Bytes>> out;
  const testing::RawImage good = GoodRaw();
  out.push_back({"empty", {}});
  out.push_back({"cut-100", Cut(good.bytes, 100)});
  out.push_back({"cut-300", Cut(good.bytes, 300)});
  out.push_back({"cut-half", Cut(good.bytes, good.bytes.size() / 2)});
  // Drops the last byte only; the name counts what is removed, not what is left.
  out.push_back({"cut-1", Cut(good.bytes, good.bytes.size() - 1)});
  out.push_back({"garbage", Garbage(4096, 1)});
  // Random bytes behind the first six bytes of a valid image, so a check of those opening bytes
  // alone does not turn the file away and the random fields after them get read.
  Bytes rawd_garbage = Garbage(4096, 2);
  std::copy_n(good.bytes.begin(), 6, rawd_garbage.begin());
  out.push_back({"rawd-garbage", rawd_garbage});
  {
    // Each variant damages its own copy, so faults do not add up from one file to the next.
    testing::RawImage img = good;
    // Control block 1 now names block 0 as its successor, so following the links gives 0, 1, 0, 1
    // and so on. A reader that stops only at the end of the chain would run into the timeout.
    img.SetControlNext(1, img.control_blocks[0]);
    out.push_back({"control-cycle", img.bytes});
  }
  {
    testing::RawImage img = good;
    // The same loop in the data chain of channel 0: its block 1 leads back to its block 0.
    img.SetDataNext(0, 1, img.data[0][0]);
    out.push_back({"data-cycle", img.bytes});
  }
  {
    testing::RawImage img = good;
    // This length is 16 short of 2^32, so adding it to an offset in 32 bits wraps: 0x200 +
    // 0xFFFFFFF0 gives 0x1F0, which lies before the block and would pass a naive end-of-file test.
    img.SetU32(img.control_blocks[0], 0xFFFFFFF0u);  // control block length
    img.SetU32(img.data[0][0], 0xFFFFFFF0u);         // data block size
    out.push_back({"huge-lengths", img.bytes});
  }
  {
    testing::RawImage img = good;
    // The largest 16-bit count, while the image holds two channels, so a walk over the declared
    // headers leaves the file.
    img.SetU16(116, 65535);                               // NUMBERCHANNELS
    img.SetU32(img.channel_header(0) + 16, 0xFFFFFF00u);  // first block past the end
    img.SetU8(img.channel_header(1) + 2, 0);              // rate divisor 0
    img.SetU16(114, 0);                                   // clock rate 0
    out.push_back({"over-declared", img.bytes});
  }
  return out;
}

std::vector<std::pair<std::string, Bytes>> HostileEdfs() {
  std::vector<std::pair<std::string, Bytes>> out;
  testing::EdfBuilder good;
  good.AddSignal({.samples_per_record = 8});
  good.records = 2;
  const Bytes g = good.Build();
  out.push_back({"empty", {}});
  out.push_back({"cut-100", Cut(g, 100)});
  // An EDF header takes 256 bytes plus 256 for each signal, 512 here, so 400 ends inside the
  // signal's part while 100 ends inside the fixed part.
  out.push_back({"cut-header", Cut(g, 400)});
  // EDF samples take two bytes each, so losing three bytes removes one sample and splits the one
  // before it.
  out.push_back({"cut-data", Cut(g, g.size() - 3)});
  out.push_back({"garbage", Garbage(2048, 3)});
  // Applies one change to a fresh copy of the good builder and stores the built file. The lambdas
  // must take the builder by reference, or their edits would be lost before Build.
  const auto variant = [&](const char* name, auto change) {
    testing::EdfBuilder b = good;
    change(b);
    out.push_back({name, b.Build()});
  };
  variant("header-bytes-text", [](auto& b) { b.header_bytes_field = "abc"; });
  variant("header-bytes-huge", [](auto& b) { b.header_bytes_field = "99999999"; });
  // EDF uses -1 for a record count not yet known, so a reader may accept this file; the tests
  // allow success as well.
  variant("records-negative", [](auto& b) { b.records_field = "-1"; });
  variant("records-huge", [](auto& b) { b.records_field = "99999999"; });
  variant("signals-huge", [](auto& b) { b.signal_count_field = "9999"; });
  variant("signals-negative", [](auto& b) { b.signal_count_field = "-3"; });
  variant("spr-huge", [](auto& b) { b.signals[0].samples_per_record_field = "99999999"; });
  variant("dig-max-zero", [](auto& b) { b.signals[0].dig_max = "0"; });
  variant("dates-garbage", [](auto& b) {
    b.start_date = "xx.yy.zz";
    b.start_time = "99.99";
    b.patient = "X M 99-XYZ-ABCD";
  });
  return out;
}

std::vector<std::pair<std::string, std::string>> HostileInis() {
  std::vector<std::pair<std::string, std::string>> out;
  out.push_back({"empty", ""});
  out.push_back({"garbage", std::string(AsText(Garbage(2048, 4)))});
  out.push_back({"unterminated", "[section\nkey = value\n"});
  out.push_back({"no-section", "key = value\n  continued\n"});
  // The explicit length keeps the text after the NUL; built from the bare literal, the string
  // would end at "a". The 12 bytes are 4 for the section line, 5 for "k = a", then the NUL, "b"
  // and the newline.
  out.push_back({"nul-bytes", std::string("[s]\nk = a\0b\n", 12)});
  out.push_back({"bad-utf8", "[s\xff]\nk\xfe = \xc3\n"});
  // Each value names the previous one twice, so its expansion doubles: v1 is 2 characters, v2 is
  // 4, and v39 would be 2^39, about 550 billion, from a file of a few kilobytes at most.
  std::string deep = "[s]\nv0 = x\n";
  for (int i = 1; i < 40; ++i)
    deep += "v" + std::to_string(i) + " = %(v" + std::to_string(i - 1) + ")s%(v" +
            std::to_string(i - 1) + ")s\n";
  out.push_back({"deep-replacement", deep});
  out.push_back({"cyclic-replacement", "[s]\na = %(b)s\nb = %(a)s\n"});
  out.push_back({"missing-replacement", "[s]\na = %(nope)s\n%(\n"});
  return out;
}

// Success and failure both pass; a failure must also have written to standard error.
void ExpectCleanEnd(const CliResult& r, const std::string& what) {
  EXPECT_TRUE(r.exited) << what << ": ended by a signal or timed out\n" << r.err;
  // Without a normal exit the status says nothing, so the checks below would only add noise.
  if (!r.exited) return;
  EXPECT_GE(r.status, 0) << what;
  // Shells report death by signal n as 128 + n, for example 134 for an abort, so a status above
  // 127 could hide a crash.
  EXPECT_LE(r.status, 127) << what;
  if (r.status != 0) {
    EXPECT_FALSE(r.err.empty()) << what << ": failed without a message";
  }
}

TEST(CliHostileTest, RawCommands) {
  TempDir dir;
  for (const auto& [name, bytes] : HostileRaws()) {
    const fs::path file = dir / (name + ".raw");
    WriteFile(file, bytes);
    const std::string f = file.string();
    // The set-client command names no output path and may change the file itself, so it comes last
    // and the others see the bytes as written. The number 70000 does not fit in 16 bits.
    const std::vector<std::vector<std::string>> commands = {
        {"raw", "info", f},
        {"raw", "cb", f},
        {"raw", "date", f},
        {"raw", "params", f},
        {"raw", "field", f, "ALL"},
        {"raw", "field", f, "CLIENTNAME"},
        {"raw", "field", f, "DEVICETYPE"},
        {"raw", "field", f, "XGUID"},
        {"raw", "read", f, "0"},
        {"raw", "read", f, "1", "--values"},
        {"raw", "read", f, "70000"},
        {"raw", "partial", f, (dir / (name + "-copy.raw")).string(), "1", "3"},
        {"raw", "set-client", f, "C", "N"},
    };
    for (const auto& args : commands) {
      std::string what;
      for (const auto& a : args) what += a + " ";
      ExpectCleanEnd(RunCorvane(dir.path(), args), what);
    }
  }
  // The catalogue of a store full of them.
  TempDir store;
  for (const auto& [name, bytes] : HostileRaws())
    WriteFile(store / "client" / (name + ".RAW"), bytes);
  // A folder named like a recording, which the listing meets among the files.
  fs::create_directories(store / "client" / "folder.RAW");
  ExpectCleanEnd(RunCorvane(dir.path(), {"raw", "list", store.path().string(), "--paths"}),
                 "raw list");
  ExpectCleanEnd(RunCorvane(dir.path(), {"raw", "list", (dir / "missing").string()}),
                 "raw list missing");
}

TEST(CliHostileTest, MissingFilesAndFolders) {
  TempDir dir;
  fs::create_directories(dir / "folder");
  for (const std::string& f : {(dir / "missing").string(), (dir / "folder").string()}) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"raw", "info", f},
             {"raw", "cb", f},
             {"raw", "date", f},
             {"raw", "params", f},
             {"raw", "field", f, "ALL"},
             {"raw", "read", f, "0"},
             {"raw", "partial", f, (dir / "copy.raw").string()},
             {"raw", "set-client", f, "C", "N"},
             {"edf", "info", f},
             {"import", f, "--root", (dir / "root").string(), "--out", (dir / "out.raw").string()},
             {"ini", "load", f},
             {"ini", "load", "--single", f},
             {"ini", "write", "--merge-into", f, "a.b=c"},
             {"ini", "set", f, "a.b=c"},
         }) {
      const CliResult r = RunCorvane(dir.path(), args);
      ExpectCleanEnd(r, args[0] + " " + args[1] + " " + f);
      // For import, args[1] is the input path, so import must fail here too. The ini load and
      // write commands are held only to a clean end.
      if (args[1] != "write" && args[1] != "load") {
        EXPECT_NE(r.status, 0) << args[0] << " " << args[1] << " " << f;
      }
    }
  }
}

TEST(CliHostileTest, EdfCommands) {
  TempDir dir;
  for (const auto& [name, bytes] : HostileEdfs()) {
    const fs::path file = dir / (name + ".edf");
    WriteFile(file, bytes);
    const std::string f = file.string();
    ExpectCleanEnd(RunCorvane(dir.path(), {"edf", "info", f}), "edf info " + name);
    ExpectCleanEnd(RunCorvane(dir.path(), {"edf", "info", "--json", f}), "edf info --json " + name);
    // Passes the same input three times to cover joining several files. The output name differs
    // for each variant, so a recording left by an earlier import cannot cause an "already exists"
    // failure.
    ExpectCleanEnd(RunCorvane(dir.path(), {"import", f, f, f, "--root", (dir / "root").string(),
                                           "--out", (dir / (name + ".raw")).string()}),
                   "import " + name);
  }
}

TEST(CliHostileTest, IniCommands) {
  TempDir dir;
  for (const auto& [name, text] : HostileInis()) {
    const fs::path file = dir / (name + ".ini");
    WriteFile(file, text);
    const std::string f = file.string();
    // The set command writes to the file, so it runs last. The --sorted run does not read the file
    // and repeats unchanged for each input.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"ini", "load", f},
             {"ini", "load", "--single", f},
             {"ini", "write", "--merge-into", f, "s.k=v", "new.key=x"},
             {"ini", "write", "--sorted", "n", "10.a=1", "9.b=2", "x=3", "s.l=a\nb"},
             {"ini", "set", f, "s.a=1", "t.u=2"},
         }) {
      ExpectCleanEnd(RunCorvane(dir.path(), args), args[1] + " " + name);
    }
  }
}

TEST(CliHostileTest, TextArguments) {
  TempDir dir;
  // "-1" may be taken for an option, "\xff\xfe" is not valid UTF-8, and "13/45/99999" has the
  // shape of a date with no valid month or day.
  const std::vector<std::string> texts = {"",
                                          "{",
                                          "}}}}",
                                          std::string(5000, 'F'),
                                          "\xff\xfe",
                                          "ZZZZZZZZZZZZZZZZZZZZZZZZZZ",
                                          "13/45/99999",
                                          "//",
                                          "1/2/3/4",
                                          "-1"};
  for (const std::string& t : texts) {
    ExpectCleanEnd(RunCorvane(dir.path(), {"guid", "compact", t}), "guid compact " + t);
    ExpectCleanEnd(RunCorvane(dir.path(), {"guid", "expand", t}), "guid expand " + t);
    ExpectCleanEnd(RunCorvane(dir.path(), {"raw", "age", t}), "raw age " + t);
    ExpectCleanEnd(
        RunCorvane(dir.path(), {"store", "next-name", t, "--root", (dir / "root").string()}),
        "store next-name " + t);
  }
}

}  // namespace
}  // namespace corvane
