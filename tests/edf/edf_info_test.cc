// `corvane edf info`, run as the user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/edf_builder.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::EdfBuilder;
using testing::EdfSignalSpec;
using testing::TempDir;

// The result of one program run, as EdfInfo hands it to the tests.
struct CommandRun {
  int status = -1;
  std::string out;  // standard output and standard error, in that order
};

// Runs `corvane edf info` with `args`, capturing standard output then standard error.
CommandRun EdfInfo(const TempDir& dir, std::vector<std::string> args) {
  // The two command words go in front of the caller's arguments, so {"--json", path} runs as `edf
  // info --json path`. The vector is taken by value, so the caller's own copy keeps its contents.
  args.insert(args.begin(), {"edf", "info"});
  const testing::CliResult run = testing::RunCorvane(dir.path(), args);
  // With both streams joined, a test finds a message whichever stream it was written to. The price
  // is that warnings follow the JSON, so tests that expect both must cut the text after the last
  // brace before parsing it.
  return {run.status, run.out + run.err};
}

// Skips a test, instead of failing it, where the program cannot be run: on Windows, or when it was
// not built. A skip in SetUp also keeps the test's body from running.
class EdfInfoCommand : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "runs the program through a POSIX shell";
#endif
    if (!std::filesystem::exists(std::filesystem::path(CORVANE_BIN_DIR) / "corvane"))
      GTEST_SKIP() << "no corvane program in " << CORVANE_BIN_DIR;
  }
};

TEST_F(EdfInfoCommand, ShowsHeaderSignalsAndWhatTheConverterTakes) {
  TempDir dir;
  EdfBuilder b;
  // Ten records of 2 s with 512 samples each give the expected 512 / 2 = 256 Hz and 10 * 512 =
  // 5120 samples.
  b.records = 10;
  b.duration = "2";
  // The annotation signal comes first so that the converter has to pass over it: the expected
  // choice is signal 2, counted from 1.
  b.AddSignal({.label = "EDF Annotations", .samples_per_record = 20});
  // The ranges are symmetric about zero, so the expected scale is 100 / 1000 = 0.1.
  b.AddSignal({.label = "EEG O1",
               .phys_min = "-100",
               .phys_max = "100",
               .dig_min = "-1000",
               .dig_max = "1000",
               .samples_per_record = 512});
  // The space in the name also shows that the path stays one argument on its way to the program.
  const auto path = b.Write(dir / "two signals.edf");

  const CommandRun text = EdfInfo(dir, {path.string()});
  EXPECT_EQ(text.status, 0) << text.out;
  // The patient and start date are not set in this test. They come from the builder's defaults, so
  // changing those defaults changes what must be expected here.
  for (const char* part :
       {"patient: X123 M 02-AUG-1951 X", "data records: 10", "signals: 2",
        "\"EEG O1\" label \"O1\": 512 samples per record, 256 Hz, 5120 samples",
        "converter takes: signal 2, label \"O1\"", "samples: 5120", "scale: 0.1 per count",
        "startdate: 09/16/2015", "bsex: M", "bdate: 08/02/1951", "(annotations)"}) {
    EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
  }

  // The patient's sex and birthdate are told apart from what the converter takes, with where
  // they go.
  const std::size_t patient = text.out.find(
      "patient sex and birthdate, for the IMPORT client file; the recording only with "
      "--patient-from-file:\n  bsex: M\n  bdate: 08/02/1951\n  with --patient-from-file the "
      "recording takes: sex M, birthdate 08/02/1951\n");
  EXPECT_NE(patient, std::string::npos) << text.out;
  // The patient block must follow the converter's lines. If "starttime: " were missing, find would
  // give npos, the largest value, and this check would fail too.
  EXPECT_LT(text.out.find("starttime: "), patient) << text.out;

  const CommandRun js = EdfInfo(dir, {"--json", path.string()});
  // An assertion, because parsing the output of a failed run would throw and hide the message.
  ASSERT_EQ(js.status, 0) << js.out;
  const auto j = nlohmann::json::parse(js.out);
  EXPECT_EQ(j["data_records"], 10);
  EXPECT_EQ(j["record_duration"], 2.0);
  ASSERT_EQ(j["signals"].size(), 2u);
  // JSON arrays count from 0 while the converter's "signal" counts from 1, so signals[1] here is
  // the signal 2 expected below.
  EXPECT_EQ(j["signals"][1]["label"], "O1");
  EXPECT_EQ(j["signals"][1]["rate"], 256.0);
  EXPECT_EQ(j["signals"][1]["samples"], 5120);
  EXPECT_EQ(j["signals"][0]["annotations"], true);
  EXPECT_EQ(j["converter"]["signal"], 2);
  EXPECT_EQ(j["converter"]["samples"], 5120);
  EXPECT_DOUBLE_EQ(j["converter"]["scale"].get<double>(), 0.1);
  EXPECT_EQ(j["patient_details"]["bdate"], "08/02/1951");
  EXPECT_EQ(j["patient_details"]["bsex"], "M");
  // The birthdate must stay out of "converter", since the recording takes it only with
  // --patient-from-file.
  EXPECT_FALSE(j["converter"].contains("bdate"));
  EXPECT_EQ(j["patient_details"]["recording_with_patient_from_file"],
            (nlohmann::json{{"sex", "M"}, {"birthdate", "08/02/1951"}}));
}

// What --patient-from-file would take: each of sex and birthdate only when valid, else the
// default, told as such.
TEST_F(EdfInfoCommand, SaysWhatTheRecordingTakesWithPatientFromFile) {
  TempDir dir;
  const struct {
    const char* patient;
    const char* line;
    // A value the patient field does not give is null here, while the text line names the default.
    // A script can thus tell a default M from an M the file states.
    nlohmann::json json;
  } cases[] = {
      {"X123 F 02-MAR-1979 Jane",
       "with --patient-from-file the recording takes: sex F, birthdate 03/02/1979\n",
       {{"sex", "F"}, {"birthdate", "03/02/1979"}}},
      {"X X X X",
       "with --patient-from-file the recording takes: sex M (the default), birthdate "
       "5/6/2004 (the default)\n",
       {{"sex", nullptr}, {"birthdate", nullptr}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.patient);
    EdfBuilder b;
    b.patient = c.patient;
    b.AddSignal();
    // Each case reuses the file name, so both runs must finish before the next case writes its own
    // patient.
    const auto path = b.Write(dir / "patient.edf");
    const CommandRun text = EdfInfo(dir, {path.string()});
    ASSERT_EQ(text.status, 0) << text.out;
    EXPECT_NE(text.out.find(c.line), std::string::npos) << text.out;
    const CommandRun js = EdfInfo(dir, {"--json", path.string()});
    ASSERT_EQ(js.status, 0) << js.out;
    EXPECT_EQ(nlohmann::json::parse(js.out)["patient_details"]["recording_with_patient_from_file"],
              c.json);
  }
}

// The symmetric case divides the maxima: 500 / 2000 = 0.25. The asymmetric one divides the whole
// ranges, 400 / 2000 = 0.2, where the maxima alone would give 0.3. Units are brought to µV: 2 /
// 1000 mV is 2 µV, and 0.001 V over 1000 counts is 1 µV.
TEST_F(EdfInfoCommand, ScaleIsTheOneTheConverterStores) {
  TempDir dir;
  struct Case {
    const char* what;
    EdfSignalSpec signal;
    double scale;  // µV per count
  } cases[] = {
      {"symmetric, uV: physMax / digMax",
       {.phys_min = "-500", .phys_max = "500", .dig_min = "-2000", .dig_max = "2000"},
       0.25},
      {"asymmetric: the true gain",
       {.phys_min = "-100", .phys_max = "300", .dig_min = "-1000", .dig_max = "1000"},
       0.2},
      {"mV converted",
       {.unit = "mV", .phys_min = "-2", .phys_max = "2", .dig_min = "-1000", .dig_max = "1000"},
       2},
      {"asymmetric V",
       {.unit = "V", .phys_min = "0", .phys_max = "0.001", .dig_min = "-500", .dig_max = "500"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EdfBuilder b;
    b.records = 2;
    b.AddSignal(c.signal);
    const auto path = b.Write(dir / "gain.edf");

    const CommandRun js = EdfInfo(dir, {"--json", path.string()});
    ASSERT_EQ(js.status, 0) << js.out;
    EXPECT_DOUBLE_EQ(nlohmann::json::parse(js.out)["converter"]["scale"].get<double>(), c.scale);

    char line[64];
    // The expected line includes its indent and line end, so a scale of 2 cannot be matched by a
    // longer number such as 2.5. The %.9g format writes it without trailing zeros.
    std::snprintf(line, sizeof line, "  scale: %.9g per count\n", c.scale);
    const CommandRun text = EdfInfo(dir, {path.string()});
    EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
  }
}

// What the converter takes is the import's default signal of the file imported alone
// (sites::DefaultSignal), at the edges of that rule.
TEST_F(EdfInfoCommand, TheConverterTakesTheImportsDefaultSignal) {
  TempDir dir;
  const EdfSignalSpec notes{.label = "EDF Annotations", .samples_per_record = 20};
  struct Case {
    const char* name;
    std::vector<EdfSignalSpec> signals;
    int status;
    std::string text;     // a line of the text output, or of the message
    // A number is compared with the chosen signal alone; an object or null is compared with the
    // whole "converter" value. Null belongs to the file of annotation signals only, which still
    // prints its JSON although it exits with 1.
    nlohmann::json json;  // "converter" of the JSON output
  };
  const Case cases[] = {
      {"none.edf",
       {},
       0,
       "converter takes: nothing (the file declares no signals)\n",
       {{"signal", nullptr}, {"labels", nlohmann::json::array()}}},
      {"notes.edf",
       {notes, notes},
       1,
       "notes.edf: no signal to convert: every signal is an \"EDF Annotations\" signal; pick "
       "an EDF file that holds a recorded signal\n",
       nullptr},
      {"unlabelled.edf",
       {notes, {.label = "", .samples_per_record = 256}},
       0,
       "converter takes: signal 2, label \"\"\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdfBuilder b;
    b.records = 2;
    // The list is replaced whole instead of built with AddSignal, which lets the first case have
    // no signals at all.
    b.signals = c.signals;
    const auto path = b.Write(dir / c.name);
    const CommandRun text = EdfInfo(dir, {path.string()});
    EXPECT_EQ(text.status, c.status) << text.out;
    EXPECT_NE(text.out.find(c.text), std::string::npos) << text.out;
    const CommandRun js = EdfInfo(dir, {"--json", path.string()});
    EXPECT_EQ(js.status, c.status) << js.out;
    // The message on standard error follows the JSON in js.out. Cutting after the last closing
    // brace leaves only the JSON, as long as no message contains a brace itself.
    const auto j = nlohmann::json::parse(js.out.substr(0, js.out.rfind('}') + 1));
    if (c.json.is_number()) {
      EXPECT_EQ(j["converter"]["signal"], c.json) << js.out;
    } else {
      EXPECT_EQ(j["converter"], c.json) << js.out;
    }
  }
}

// A file whose records are counted from its size is shown as the import reads it: the records
// found, the header's own count, and the warning the import gives.
TEST_F(EdfInfoCommand, RecordsCountedFromTheFileSize) {
  const struct {
    const char* name;
    // The text put in the header's record count field, independent of how many records the data
    // holds.
    const char* count;
    std::size_t extra;  // bytes of a fourth record after three complete ones
    const char* told;
  } cases[] = {
      {"unknown.edf", "-1", 10, "is -1"},
      {"partial.edf", "4", 10, "declares 4 data records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    EdfBuilder b;
    // Four records are built, and records_field replaces only the count written in the header.
    // Both cases therefore hold the same data and differ in what the header says about it.
    b.records = 4;
    b.records_field = c.count;
    b.AddSignal({.label = "EEG C3", .samples_per_record = 256});
    Bytes bytes = b.Build();
    // A record is 256 samples of 2 bytes, 512 bytes. Keeping 3 * 512 + 10 bytes after the header
    // leaves three whole records, 3 * 256 = 768 samples, and 10 bytes that belong to no complete
    // record.
    bytes.resize(b.Header().size() + 3 * 512 + c.extra);
    testing::WriteFile(dir / c.name, bytes);
    const std::string path = (dir / c.name).string();

    const CommandRun text = EdfInfo(dir, {path});
    EXPECT_EQ(text.status, 0) << text.out;
    for (const std::string part :
         {std::string("data records: 3 (counted from the file size; the header says ") + c.count +
              ")\n",
          std::string("  samples: 768\n"), std::string("warning: ") + path + ": ",
          std::string(c.told), std::string("3 complete records (3 s) are used"),
          std::string("the 10 bytes")})
      EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;

    const CommandRun js = EdfInfo(dir, {"--json", path});
    EXPECT_EQ(js.status, 0) << js.out;
    const auto j = nlohmann::json::parse(js.out.substr(0, js.out.rfind('}') + 1));
    EXPECT_EQ(j["data_records"], 3);
    EXPECT_EQ(j["data_records_declared"], std::stoi(c.count));
    EXPECT_EQ(j["data_bytes_left_out"], 10);
    EXPECT_EQ(j["converter"]["samples"], 768);
    ASSERT_EQ(j["warnings"].size(), 1u);
    EXPECT_NE(j["warnings"][0].get<std::string>().find(c.told), std::string::npos);
  }
  // A file read as declared has none of these.
  TempDir dir;
  EdfBuilder b;
  b.records = 2;
  b.AddSignal();
  const CommandRun js = EdfInfo(dir, {"--json", b.Write(dir / "whole.edf").string()});
  // Parsed without cutting: any warning after the JSON would make the parse throw, so this also
  // shows that standard error stayed empty.
  const auto j = nlohmann::json::parse(js.out);
  EXPECT_FALSE(j.contains("data_records_declared"));
  EXPECT_FALSE(j.contains("warnings"));
}

// Each bad file is a copy of one good builder with a single thing changed, so the failure can come
// only from that change. A file that is not EDF at all exits with 3, and the other failures listed
// exit with 1.
TEST_F(EdfInfoCommand, FailuresExitNonZeroWithAMessage) {
  TempDir dir;
  EdfBuilder good;
  good.records = 3;
  good.AddSignal();

  EdfBuilder bdf = good;
  // The literal is split because a hex escape takes every hex digit that follows: "\xFFB" would
  // swallow the B of BIOSEMI.
  bdf.version =
      "\xFF"
      "BIOSEMI";
  EdfBuilder dig0 = good;
  // Zero cannot serve as the divisor in physMax / digMax.
  dig0.signals[0].dig_max = "0";
  Bytes cut = good.Build();
  // With 512-byte records, 1536 - 612 = 924 data bytes remain: record 1 and 412 bytes of record 2.
  // This file is short by more than one record and is refused, while partial.edf above, short by
  // less than one, is read with a warning.
  cut.resize(cut.size() - 512 - 100);  // ends inside record 2 of the 3 declared
  testing::WriteFile(dir / "cut.edf", cut);
  EdfBuilder late = good;
  // Three pieces, but no time of day. A start time that does not have three pieces is not at fault
  // in this way.
  late.start_time = "99.99.99";
  EdfBuilder feb30 = good;
  feb30.start_date = "30.02.15";
  EdfBuilder flat = good;
  // Equal limits leave a digital range of zero, from which no gain can be worked out.
  flat.signals[0].dig_min = flat.signals[0].dig_max;
  EdfBuilder nan_min = good;
  nan_min.signals[0].phys_min = "nan";

  struct Case {
    std::filesystem::path file;
    int status;
    std::string message;
  };
  // The offsets are those of a one-signal header. The 256 fixed bytes, 16 of label, 80 of
  // transducer and 8 of unit put physMin at 360; physMin and physMax take 8 each, so digMin is at
  // 376.
  const Case cases[] = {
      {bdf.Write(dir / "x.bdf"), 3, "not an EDF file"},
      {dig0.Write(dir / "dig0.edf"), 1, "digital maximum is 0"},
      {dir / "cut.edf", 1, "inside data record 2"},
      {late.Write(dir / "late.edf"), 1, "'StartTime' at byte 176: \"99.99.99\""},
      {feb30.Write(dir / "feb30.edf"), 1, "'StartDate' at byte 168: \"30.02.15\""},
      {flat.Write(dir / "flat.edf"), 1, "'digMin' of signal 1 at byte 376"},
      {nan_min.Write(dir / "nanmin.edf"), 1, "'physMin' of signal 1 at byte 360"},
      {dir / "absent.edf", 1, "absent.edf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    // Asking for JSON must change neither the exit status nor the message of a failure.
    for (const std::vector<std::string>& flags :
         {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
      std::vector<std::string> args = flags;
      args.push_back(c.file.string());
      const CommandRun r = EdfInfo(dir, args);
      EXPECT_EQ(r.status, c.status) << r.out;
      EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
  }
  // With no file named, only a non-zero status is required, not a particular one.
  EXPECT_NE(EdfInfo(dir, {}).status, 0);
}

// A read the system refuses is told as such, with the disk's advice, whichever read it hits.
TEST_F(EdfInfoCommand, ReadErrorIsToldAsOne) {
  if (const std::string why = testing::WhyNoFaultInjection(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  EdfBuilder good;
  // The signal gives the header per-signal fields, which the second read fetches.
  good.AddSignal();
  const std::string file = good.Write(dir / "in.edf").string();
  // The header's two reads: its fixed part, then the signals' fields.
  for (const char* nth : {"1", "2"}) {
    SCOPED_TRACE(nth);
    // The chosen read of in.edf fails with error 5, EIO, whose system text is the "Input/output
    // error" expected below. RunCorvane is called directly because EdfInfo takes no prelude and
    // would mix the two streams.
    const testing::CliResult r =
        testing::RunCorvane(dir.path(), {"edf", "info", file},
                            testing::FaultPrelude(std::string("read:in.edf:") + nth + ":5"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(file + ": read error: Input/output error"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("The disk"), std::string::npos) << r.err;
    // A failed read says nothing about the file's contents, so the message must not call the file
    // truncated or advise exporting it again.
    EXPECT_EQ(r.err.find("truncated"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("re-export"), std::string::npos) << r.err;
  }
}

// Each signal carries its raw field, its label and a canonical name: "EEG CZ-REF" has the label
// "CZ-REF" and the name "CZ". The sites are pairs made from those names. Without the shared sample
// the whole test is skipped, the one-signal part at the end included.
TEST_F(EdfInfoCommand, CanonicalNamesAndTheSitesAFileCanGive) {
  const std::filesystem::path tuh =
      std::filesystem::path(CORVANE_EDF_SAMPLES) / "00009578_s006_t001.edf";
  if (!std::filesystem::exists(tuh)) GTEST_SKIP() << "no shared sample at " << tuh;
  TempDir dir;
  const CommandRun js = EdfInfo(dir, {"--json", tuh.string()});
  ASSERT_EQ(js.status, 0) << js.out;
  const auto j = nlohmann::json::parse(js.out);
  EXPECT_EQ(j["signals"][4]["label_field"], "EEG C3-REF");
  EXPECT_EQ(j["signals"][4]["name"], "C3");
  EXPECT_EQ(j["signals"][22]["name"], "A1");
  EXPECT_EQ(j["signals"][24]["name"], "IBI");
  // Arrays compare element by element, so the order of the sites is checked as well.
  EXPECT_EQ(j["sites"], nlohmann::json::parse(R"(["C3-A1", "C4-A2", "P3-A1", "P4-A2"])"));

  const CommandRun text = EdfInfo(dir, {tuh.string()});
  EXPECT_NE(text.out.find("\"EEG CZ-REF\" label \"CZ-REF\""), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(", name \"CZ\"\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("sites: C3-A1, C4-A2, P3-A1, P4-A2\n"), std::string::npos) << text.out;

  // A file of one signal can give none of them.
  EdfBuilder b;
  b.AddSignal();
  const CommandRun one = EdfInfo(dir, {"--json", b.Write(dir / "one.edf").string()});
  ASSERT_EQ(one.status, 0) << one.out;
  const auto k = nlohmann::json::parse(one.out);
  // The builder's default label already names a pair, and its canonical name keeps both halves.
  EXPECT_EQ(k["signals"][0]["name"], "Fpz-Cz");
  EXPECT_TRUE(k["sites"].empty());
}

}  // namespace
}  // namespace corvane
