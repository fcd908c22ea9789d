/*
 * Runs the EDF reader on files written to a temporary folder and checks the result it gives. A
 * test sets fields of an EdfBuilder, writes the file or alters its built bytes first, then reads
 * it back through GetDataFromEDF or ReadEDFHeader. A read has three outcomes, and the tests keep
 * them apart: an error with a message, an empty optional for a file that is not EDF, and the data.
 * Field offsets named in messages count from byte 0 of the file, while signals and records are
 * numbered from 1 there and from 0 in the API.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "edf/compat.h"
#include "edf/edf_reader.h"
#include "support/edf_builder.h"
#include "support/temp_dir.h"

namespace corvane::edf {
namespace {

using testing::EdfBuilder;
using testing::TempDir;

// gtest builds a fresh fixture for each test, so tests share no folder. Within one test the loops
// write the same file name again and again, which works because a file is read before the next
// case replaces it.
class EdfReaderTest : public ::testing::Test {
 protected:
  // Reads `b` written to a file; fails the test on an error.
  std::optional<EdfData> Read(const EdfBuilder& b) {
    // Two layers: the outer result is empty on an error, the inner optional is empty when the file
    // is not EDF.
    auto got = GetDataFromEDF(b.Write(dir_ / "in.edf"));
    // EXPECT and not ASSERT, since ASSERT returns without a value and so cannot be used in a
    // function that returns one. The streamed message is evaluated only on failure, so error() is
    // not asked of a successful result.
    EXPECT_TRUE(got.has_value()) << got.error().message;
    // An error comes back as nullopt, the same value as "not EDF"; only the failure recorded above
    // tells the two apart.
    return got ? std::move(*got) : std::nullopt;
  }
  // For files that must be EDF: adds a second check to Read, so that a test can use the data
  // directly. After a failure the caller goes on with a default EdfData, because a helper that
  // returns a value cannot stop the test.
  EdfData ReadEdf(const EdfBuilder& b) {
    std::optional<EdfData> d = Read(b);
    EXPECT_TRUE(d.has_value()) << "not taken as EDF";
    return d ? std::move(*d) : EdfData{};
  }

  TempDir dir_;
};

TEST_F(EdfReaderTest, VersionFieldDecidesWhetherFileIsEdf) {
  // One "0" with spaces on either side counts. "00" and "0.0" equal zero as numbers and are still
  // refused, so the field is compared as text. The first refused literal is split in two because B
  // is a hexadecimal digit and would otherwise be taken into the \xFF escape.
  const std::pair<std::string, bool> cases[] = {
      {"0", true},
      {"0       ", true},
      {"   0", true},
      {"       0", true},
      {"\xFF"
       "BIOSEMI",
       false},
      {"1", false},
      {"00", false},
      {"0.0", false},
      {"", false},
      {"O", false},
      {"0 0", false},
  };
  for (const auto& [version, is_edf] : cases) {
    SCOPED_TRACE(version);
    EdfBuilder b;
    b.version = version;
    b.AddSignal();
    // Read also fails the test on an error, so the refused rows prove two things: no data, and no
    // error either.
    EXPECT_EQ(Read(b).has_value(), is_edf);
  }
}

// A file too short to hold the version field is "not EDF" and not a damaged EDF. Compare the
// bad-input case cut at byte 100: its version field is intact, so there the short header is an
// error.
TEST_F(EdfReaderTest, EmptyAndTinyFilesAreNotEdf) {
  for (std::string_view content : {"", "x", "PK\x03\x04"}) {
    testing::WriteFile(dir_ / "f", content);
    auto got = GetDataFromEDF(dir_ / "f");
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_FALSE(got->has_value());
  }
}

TEST_F(EdfReaderTest, TakesFirstSignalOnlyInRecordOrder) {
  // Two signals, 3 and 2 samples per record, 4 records: the 12 samples of signal 1.
  EdfBuilder b;
  // A record is 3 + 2 samples, 10 bytes, so the first signal's runs start at bytes 0, 10, 20 and
  // 30 of the data. The negative values of the second signal would show up at once if a run were
  // read too far.
  b.records = 4;
  b.AddSignal({.label = "EEG C3",
               .samples_per_record = 3,
               .samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
  b.AddSignal(
      {.label = "EEG C4", .samples_per_record = 2, .samples = {-1, -2, -3, -4, -5, -6, -7, -8}});
  const EdfData d = ReadEdf(b);
  ASSERT_EQ(d.samples.size(), 1u);
  EXPECT_EQ(d.samples[0], (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // Labels cover both signals although samples are taken from one.
  EXPECT_EQ(d.labels, (std::vector<std::string>{"C3", "C4"}));
  EXPECT_EQ(d.signal_index, 0u);
  EXPECT_EQ(d.samples_per_record, 3);
}

TEST_F(EdfReaderTest, SamplesAreSignedLittleEndian) {
  EdfBuilder b;
  b.AddSignal({.samples_per_record = 6, .samples = {0, 1, -1, 32767, -32768, 0x1234}});
  EXPECT_EQ(ReadEdf(b).samples[0], (std::vector<std::int16_t>{0, 1, -1, 32767, -32768, 0x1234}));
  // A builder and a reader that both swapped the bytes would still agree with each other, so the
  // file's raw bytes are checked too. The header of one signal takes 256 + 256 = 512 bytes, and
  // the sixth sample lies 5 * 2 = 10 bytes further on.
  const Bytes bytes = b.Build();
  EXPECT_EQ(bytes[512 + 10], 0x34);  // least significant byte first
  EXPECT_EQ(bytes[512 + 11], 0x12);
}

TEST_F(EdfReaderTest, PatientIdentificationGivesSexAndBirthdate) {
  struct Case {
    std::string patient;
    std::string bsex;
    std::string bdate;
  };
  // Subfields are split at single spaces and taken by position: the second is the sex, the third
  // the birthdate. With two spaces after "X" the second is empty and the date stays third.
  // "JohnDoe M" has only two subfields, so its M is not taken as a sex.
  const Case cases[] = {
      {"X123 M 02-AUG-1951 X", "M", "08/02/1951"},
      {"X X X X", "X", ""},
      {"MCH-0234567 F 16-SEP-1987 Haagse_Harry", "F", "09/16/1987"},
      {"X  02-AUG-1951 X", "", "08/02/1951"},  // two spaces: an empty subfield
      {"X M 02-AUG-1951", "M", "08/02/1951"},
      {"P\xE9rez F 01-JAN-2000", "F", "01/01/2000"},
      // Fewer than three subfields (free text in plain EDF): neither.
      {"JohnDoe M", "", ""},
      {"Anonymous", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patient);
    EdfBuilder b;
    b.patient = c.patient;
    b.AddSignal();
    const EdfData d = ReadEdf(b);
    EXPECT_EQ(d.info.bsex, c.bsex);
    EXPECT_EQ(d.info.bdate, c.bdate);
  }
}

TEST_F(EdfReaderTest, StartDateAndTime) {
  struct Case {
    std::string date, time;
    std::string startdate, starttime;
  };
  // Two-digit years turn at 85: 85 gives 1985 and 84 gives 2084. A field without three parts
  // joined by dots gives an empty string and no error, and does not affect the other: "20.35"
  // loses the time but keeps the date. Fields of the right shape with impossible values are
  // refused instead, as StartThatNamesNoMomentIsRefused shows.
  const Case cases[] = {
      {"16.09.15", "20.35.00", "09/16/2015", "20:35:00"},
      {"01.01.85", "00.00.00", "01/01/1985", "00:00:00"},
      {"31.12.84", "23.59.59", "12/31/2084", "23:59:59"},
      {"16.09.87", "20.35", "09/16/1987", ""},
      {"16-09-87", "20:35:00", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date + " " + c.time);
    EdfBuilder b;
    b.start_date = c.date;
    b.start_time = c.time;
    b.AddSignal();
    const EdfData d = ReadEdf(b);
    EXPECT_EQ(d.info.startdate, c.startdate);
    EXPECT_EQ(d.info.starttime, c.starttime);
  }
}

TEST_F(EdfReaderTest, LabelRule) {
  // These cases fit one rule: split at single spaces, take the second part if there are exactly
  // two, else the first. "EEG  C3" has three parts, the middle one empty, and so gives "EEG".
  const std::pair<std::string, std::string> cases[] = {
      {"EEG Fpz-Cz", "Fpz-Cz"},
      {"Temp rectal", "rectal"},
      {"C3", "C3"},
      {"EEG C3 A1", "EEG"},
      {"", ""},
      {"EEG  C3", "EEG"},
      {"EEG F\xF6", "F\xC3\xB6"},  // Latin-1 byte, as UTF-8
  };
  EdfBuilder b;
  // The cases become the signals of one file, so label i must belong to case i; a label dropped or
  // moved shifts the rest.
  for (const auto& [field, label] : cases) b.AddSignal({.label = field});
  const EdfData d = ReadEdf(b);
  ASSERT_EQ(d.labels.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(d.labels[i], cases[i].second) << cases[i].first;
  // Called directly with a field of spaces alone, without the builder and the header parser in
  // between.
  EXPECT_EQ(SiteLabel("                "), "");
}

TEST_F(EdfReaderTest, ScaleIsPhysicalOverDigitalMaximum) {
  struct Case {
    std::string phys_max, dig_min, dig_max;
    double scale;
  };
  // The gain is phys_max / dig_max: 3276.7 / 32767 = 0.1, and -200 / 100 = -2. An empty physical
  // maximum reads as 0 and gives a scale of 0, whereas an empty digital maximum is an error, as it
  // would be the divisor.
  const Case cases[] = {
      {"500", "-2048", "2047", 500.0 / 2047.0},
      {"500", "0", "2047", 500.0 / 2047.0},  // the digital minimum plays no part
      {"3276.7", "-32768", "32767", 0.1},
      {"-200", "-100", "100", -2.0},
      {"", "-1", "1", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phys_max + "/" + c.dig_max);
    EdfBuilder b;
    b.AddSignal({.phys_max = c.phys_max, .dig_min = c.dig_min, .dig_max = c.dig_max});
    // The second signal's fields are never read.
    b.AddSignal({.phys_max = "junk", .dig_max = "0"});
    const EdfData d = ReadEdf(b);
    ASSERT_EQ(d.scales.size(), 1u);
    EXPECT_DOUBLE_EQ(d.scales[0], c.scale);
  }
  // Pins the quotient itself as a number, since the table above states it only as the same
  // division.
  EXPECT_NEAR(500.0 / 2047.0, 0.24426, 1e-5);
}

TEST_F(EdfReaderTest, SkipsLeadingAnnotationSignals) {
  EdfBuilder b;
  b.records = 3;
  // The 30 annotation samples put the run of "EEG O1" 60 bytes into each record. Its limits, 100 /
  // 1000, give a scale of 0.1 that the annotation signal's maximum of 32767 would not.
  b.AddSignal({.label = "EDF Annotations", .dig_max = "32767", .samples_per_record = 30});
  b.AddSignal({.label = "EEG O1", .phys_max = "100", .dig_max = "1000", .samples_per_record = 4});
  b.AddSignal({.label = "EEG O2", .samples_per_record = 5});
  const EdfData d = ReadEdf(b);
  EXPECT_EQ(d.signal_index, 1u);
  EXPECT_EQ(d.samples_per_record, 4);
  EXPECT_EQ(d.samples[0], b.SamplesOf(1));
  EXPECT_DOUBLE_EQ(d.scales[0], 0.1);
  EXPECT_EQ(d.labels, (std::vector<std::string>{"Annotations", "O1", "O2"}));
}

// A file without signals is read successfully. One that has signals, but only annotations, is an
// error in BadInputFailsWithAClearMessage.
TEST_F(EdfReaderTest, NoSignalsGivesEmptyListsButTheHeaderFields) {
  EdfBuilder b;
  b.records = 5;
  const EdfData d = ReadEdf(b);
  EXPECT_TRUE(d.samples.empty());
  EXPECT_TRUE(d.scales.empty());
  EXPECT_TRUE(d.labels.empty());
  EXPECT_EQ(d.info.startdate, "09/16/2015");
  EXPECT_EQ(d.info.bsex, "M");
}

TEST_F(EdfReaderTest, RecordCountsThatReadNothing) {
  // An empty count reads as 0. The signal is still taken, so there is one sample list, empty, and
  // one scale; with no signals at all both lists would be empty. A count of -1 is different: it
  // makes the reader count from the file size.
  for (std::string count : {"0", ""}) {
    SCOPED_TRACE(count);
    EdfBuilder b;
    b.records = 2;  // records present, but not declared
    b.records_field = count;
    b.AddSignal();
    const EdfData d = ReadEdf(b);
    ASSERT_EQ(d.samples.size(), 1u);
    EXPECT_TRUE(d.samples[0].empty());
    EXPECT_EQ(d.scales.size(), 1u);
  }
}

// A count of -1 (a recording that was not closed) and a partial last record are read as far as
// the complete records reach, counted from the file size, and told of; a file that lacks more
// than its last record, or declares fewer records than it holds, keeps its declared count.
TEST_F(EdfReaderTest, RecordsCountedFromTheFileSize) {
  struct Case {
    std::string name;
    std::string count;     // the nbrDataRec field
    std::int64_t records;  // complete records written (of 4 samples, 8 bytes each)
    std::size_t extra;     // bytes of a further record written after them
    bool counted;
    std::int64_t read;  // records read
    std::vector<std::string> told;
  };
  // Worked for three records and 5 extra bytes: the file is 512 + 3 * 8 + 5 = 541 bytes, so 29
  // bytes of data hold 3 records with 5 left over, and 3 * 0.5 s is 1.5 s. The trailing space in
  // "1 byte " keeps the plural from matching.
  const Case cases[] = {
      {"unknown, whole records",
       "-1",
       3,
       0,
       true,
       3,
       {"'nbrDataRec' at byte 236", "is -1", "3 complete records (1.5 s)", "no bytes"}},
      {"unknown, a partial record",
       "-1",
       3,
       5,
       true,
       3,
       {"3 complete records (1.5 s)", "the 5 bytes of a partial record"}},
      {"unknown, one record", "-1", 1, 1, true, 1, {"1 complete record (0.5 s)", "1 byte "}},
      {"unknown, no complete record", "-1", 0, 7, true, 0, {"0 complete records (0 s)"}},
      {"last declared record partial",
       "4",
       3,
       7,
       true,
       3,
       {"declares 4 data records", "3 complete records (1.5 s)", "the 7 bytes"}},
      {"declared, whole", "3", 3, 0, false, 3, {}},
      {"fewer declared than held", "2", 3, 5, false, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdfBuilder b;
    // One record more than the complete ones is built, so that the extra bytes are the true start
    // of a further record once the file is cut below.
    b.records = c.records + 1;
    b.records_field = c.count;
    b.duration = "0.5";
    b.AddSignal({.samples_per_record = 4});
    Bytes bytes = b.Build();
    bytes.resize(b.Header().size() + 8 * static_cast<std::size_t>(c.records) + c.extra);
    const auto path = dir_ / "counted.edf";
    testing::WriteFile(path, bytes);
    auto h = ReadEDFHeader(path);
    ASSERT_TRUE(h && *h) << (h ? "not EDF" : h.error().message);
    EXPECT_EQ((*h)->record_count, c.read);
    EXPECT_EQ((*h)->counted_from_size, c.counted);
    const std::string told = RecordsCounted(**h);
    // The notice exists exactly when the count came from the file size; a declared count that
    // holds leaves it empty.
    EXPECT_EQ(told.empty(), !c.counted) << told;
    for (const std::string& part : c.told) EXPECT_NE(told.find(part), std::string::npos) << told;
    if (c.counted) {
      EXPECT_EQ((*h)->declared_records, std::stoll(c.count));
      EXPECT_EQ((*h)->left_out_bytes, c.extra);
    }
    auto d = GetDataFromEDF(path);
    ASSERT_TRUE(d && *d) << (d ? "not EDF" : d.error().message);
    const std::vector<std::int16_t> all = b.SamplesOf(0);
    // The builder's list also has the samples of the cut record, so only the first 4 * read of
    // them are expected.
    EXPECT_EQ((*d)->samples[0], std::vector<std::int16_t>(all.begin(), all.begin() + 4 * c.read));
  }
}

TEST_F(EdfReaderTest, RecordDuration) {
  // An empty duration reads as 0, while text that is not a number leaves the duration unset.
  // Neither fails the read, unlike a bad number in the range fields.
  const std::pair<std::string, std::optional<double>> cases[] = {
      {"1", 1.0}, {"0.5", 0.5}, {"30", 30.0}, {"", 0.0}, {"0", 0.0}, {"one", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    EdfBuilder b;
    b.duration = text;
    b.AddSignal();
    EXPECT_EQ(ReadEdf(b).record_duration, want) << text;
  }
}

TEST_F(EdfReaderTest, ExtraBytesAfterTheRecordsAreIgnored) {
  EdfBuilder b;
  b.records = 2;
  b.AddSignal({.samples_per_record = 4});
  Bytes bytes = b.Build();
  // The 7 bytes are less than a record of 8, and the declared 2 records are complete without them.
  bytes.insert(bytes.end(), 7, 0xAB);
  testing::WriteFile(dir_ / "x.edf", bytes);
  auto d = GetDataFromEDF(dir_ / "x.edf");
  ASSERT_TRUE(d && *d);
  EXPECT_EQ((*d)->samples[0], b.SamplesOf(0));
}

TEST_F(EdfReaderTest, LargerHeaderSizeMovesTheData) {
  // hdrsize is where the records start, even past the signals' header entries.
  EdfBuilder b;
  // The header of one signal ends at 512, so 8 filler bytes lie before the records. Reading from
  // 512 would give 0xEEEE, or -4370, as the first sample. The gap is accepted here because the one
  // 6-byte record does not fill the 14 bytes after 512 exactly; compare the 768 case among the bad
  // inputs.
  b.header_bytes_field = "520";
  b.AddSignal({.samples_per_record = 3, .samples = {7, 8, 9}});
  Bytes bytes = b.Header();
  bytes.insert(bytes.end(), 8, 0xEE);
  for (std::int16_t v : {7, 8, 9}) PutInt16(&bytes, v);
  testing::WriteFile(dir_ / "x.edf", bytes);
  auto d = GetDataFromEDF(dir_ / "x.edf");
  ASSERT_TRUE(d && *d) << (d ? "" : d.error().message);
  EXPECT_EQ((*d)->samples[0], (std::vector<std::int16_t>{7, 8, 9}));
}

// Malformed files: each fails with a message naming the file and what is wrong, and without a
// crash or an allocation sized by the bad field (the sanitizer build checks the latter).
TEST_F(EdfReaderTest, BadInputFailsWithAClearMessage) {
  struct Case {
    std::string name;
    std::function<void(EdfBuilder&)> edit;
    std::int64_t keep_bytes;  // cut the file to this size; -1 keeps it whole
    std::vector<std::string> message_has;
  };
  const auto none = [](EdfBuilder&) {};
  // The sizes rest on one signal of 256 samples, so records of 512 bytes and a whole file of 2560.
  // Cut to 2047 it ends one byte short of record 3; cut to 2048 record 4 is missing entirely,
  // which is an error, while a partial last record is not. A header size of 768 leaves 1792 bytes,
  // 3 records and a half, which would pass for a partial last record if the fit from byte 512 were
  // not noticed. A count of 9999 signals would need a header of 2,560,000 bytes.
  const Case cases[] = {
      {"cut in fixed header", none, 100, {"ends at byte 100", "256"}},
      {"cut in signal headers", none, 300, {"'hdrsize'", "byte 184", "longer than the file"}},
      {"cut in the record before the last",
       none,
       512 + 2 * 256 * 3 - 1,
       {"ends at byte", "record 3", "'nbrDataRec'"}},
      {"cut at a record's end, the last missing",
       none,
       512 + 2 * 256 * 3,
       {"ends at byte", "record 4", "'nbrDataRec'"}},
      {"cut after first record", none, 512 + 512, {"record 2"}},
      {"header size not a number",
       [](EdfBuilder& b) { b.header_bytes_field = "abc"; },
       -1,
       {"'hdrsize'", "byte 184", "\"abc\""}},
      {"header size huge",
       [](EdfBuilder& b) { b.header_bytes_field = "99999999"; },
       -1,
       {"'hdrsize'", "longer than the file"}},
      {"header size too small",
       [](EdfBuilder& b) { b.header_bytes_field = "256"; },
       -1,
       {"'hdrsize'", "cannot hold 1 signals",
        "the header says it is 256 bytes long, but 1 signal makes a header of 512 bytes"}},
      {"header size past the signal headers, the records fitting from them",
       [](EdfBuilder& b) { b.header_bytes_field = "768"; },
       -1,
       {"'hdrsize'", "byte 184",
        "the header says it is 768 bytes long, but 1 signal makes a header of 512 bytes",
        "the 4 data records fill the file exactly from there"}},
      {"signal count not a number",
       [](EdfBuilder& b) { b.signal_count_field = "x"; },
       -1,
       {"'nrsignals'", "byte 252"}},
      {"signal count negative",
       [](EdfBuilder& b) { b.signal_count_field = "-1"; },
       -1,
       {"'nrsignals'"}},
      {"signal count huge",
       [](EdfBuilder& b) { b.signal_count_field = "9999"; },
       -1,
       {"'hdrsize'", "9999 signals"}},
      {"record count not a number",
       [](EdfBuilder& b) { b.records_field = "many"; },
       -1,
       {"'nbrDataRec'", "byte 236"}},
      {"record count huge",
       [](EdfBuilder& b) { b.records_field = "99999999"; },
       -1,
       {"ends at byte", "99999999"}},
      {"samples per record huge",
       [](EdfBuilder& b) { b.signals[0].samples_per_record_field = "99999999"; },
       -1,
       {"ends at byte"}},
      {"samples per record negative",
       [](EdfBuilder& b) { b.signals[0].samples_per_record_field = "-5"; },
       -1,
       {"'nrinDataRec'", "signal 1", "byte 472"}},
      {"samples per record fraction",
       [](EdfBuilder& b) { b.signals[0].samples_per_record_field = "2.5"; },
       -1,
       {"'nrinDataRec'", "\"2.5\""}},
      {"digital maximum 0",
       [](EdfBuilder& b) { b.signals[0].dig_max = "0"; },
       -1,
       {"'digMax'", "byte 384", "digital maximum is 0"}},
      {"digital maximum empty", [](EdfBuilder& b) { b.signals[0].dig_max = ""; }, -1, {"'digMax'"}},
      {"digital maximum not a number",
       [](EdfBuilder& b) { b.signals[0].dig_max = "max"; },
       -1,
       {"'digMax'", "\"max\""}},
      {"physical maximum not a number",
       [](EdfBuilder& b) { b.signals[0].phys_max = "\xB5V"; },
       -1,
       {"'physMax'", "byte 368"}},
      {"physical maximum overflows",
       [](EdfBuilder& b) { b.signals[0].phys_max = "1e999"; },
       -1,
       {"'physMax'", "finite"}},
      {"start year not a number",
       [](EdfBuilder& b) { b.start_date = "16.09.yy"; },
       -1,
       {"'StartDate'", "byte 168"}},
      {"only annotation signals",
       [](EdfBuilder& b) { b.signals[0].label = "EDF Annotations"; },
       -1,
       {"no signal to convert"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdfBuilder b;
    b.records = 4;
    b.AddSignal();
    // Must come after AddSignal, as many edits change b.signals[0].
    c.edit(b);
    Bytes bytes = b.Build();
    if (c.keep_bytes >= 0) bytes.resize(static_cast<std::size_t>(c.keep_bytes));
    // The space in the name checks that the message carries the path whole.
    const auto path = dir_ / "bad file.edf";
    testing::WriteFile(path, bytes);
    auto got = GetDataFromEDF(path);
    ASSERT_FALSE(got.has_value());
    EXPECT_NE(got.error().message.find(path.string()), std::string::npos) << got.error().message;
    for (const std::string& part : c.message_has)
      EXPECT_NE(got.error().message.find(part), std::string::npos) << got.error().message;
  }
}

// A start field that names no moment is refused with the field, its text and its own code, by
// the full reader and by the facts taken from a header alike.
TEST_F(EdfReaderTest, StartThatNamesNoMomentIsRefused) {
  const struct {
    std::string date, time;
    std::string field;  // as messages name it
  } cases[] = {
      {"16.09.15", "99.99.99", "'StartTime' at byte 176: \"99.99.99\""},
      {"16.09.15", "24.00.00", "'StartTime'"},
      {"16.09.15", "20.60.00", "'StartTime'"},
      {"16.09.15", "20.35.60", "'StartTime'"},
      {"16.09.15", "aa.bb.cc", "'StartTime' at byte 176: \"aa.bb.cc\""},
      {"30.02.15", "20.35.00", "'StartDate' at byte 168: \"30.02.15\""},
      {"16.13.15", "20.35.00", "'StartDate'"},
      {"16.09.yy", "20.35.00", "'StartDate'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date + " " + c.time);
    EdfBuilder b;
    b.start_date = c.date;
    b.start_time = c.time;
    b.AddSignal();
    const auto path = b.Write(dir_ / "in.edf");
    auto got = GetDataFromEDF(path);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().code, kStartUnreadable);
    EXPECT_NE(got.error().message.find(c.field), std::string::npos) << got.error().message;
    EXPECT_NE(got.error().message.find("start cannot be read"), std::string::npos);
    // The header alone still reads, since it keeps the start fields as text; the refusal comes
    // only when they are turned into a moment. Comparing whole errors below holds both routes to
    // the same code and message.
    auto header = ReadEDFHeader(path);
    ASSERT_TRUE(header && *header);
    auto facts = ReadEDFFacts(path, **header);
    ASSERT_FALSE(facts.has_value());
    EXPECT_EQ(facts.error(), got.error());
  }
}

// The minima are read as the maxima are, and an empty digital range gives no gain; the reader and
// the gain the converter stores refuse alike, naming the field.
TEST_F(EdfReaderTest, RangeFieldsAreReadLikeTheMaxima) {
  const struct {
    const char* name;
    testing::EdfSignalSpec signal;
    std::vector<std::string> message_has;
  } cases[] = {
      {"digital minimum equals the maximum",
       {.phys_max = "10", .dig_min = "2", .dig_max = "2"},
       {"'digMin' of signal 1 at byte 376", "equals the digital maximum"}},
      {"digital minimum NaN", {.dig_min = "nan"}, {"'digMin'", "not a finite number"}},
      {"digital minimum text", {.dig_min = "low"}, {"'digMin'", "\"low\" is not a number"}},
      {"digital minimum infinite", {.dig_min = "-inf"}, {"'digMin'", "not a finite number"}},
      {"physical minimum NaN", {.phys_min = "NaN"}, {"'physMin' of signal 1 at byte 360"}},
      {"physical minimum text", {.phys_min = "\xB5V"}, {"'physMin'", "is not a number"}},
      {"physical minimum overflows", {.phys_min = "-1e999"}, {"'physMin'", "finite"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EdfBuilder b;
    b.AddSignal(c.signal);
    const auto path = b.Write(dir_ / "in.edf");
    auto got = GetDataFromEDF(path);
    ASSERT_FALSE(got.has_value());
    for (const std::string& part : c.message_has)
      EXPECT_NE(got.error().message.find(part), std::string::npos) << got.error().message;
    auto header = ReadEDFHeader(path);
    ASSERT_TRUE(header && *header);
    // Index 0 is the signal that the messages call "signal 1".
    auto gain = ReadEDFGain(path, **header, 0);
    ASSERT_FALSE(gain.has_value());
    EXPECT_EQ(gain.error(), got.error());
  }
}

TEST_F(EdfReaderTest, MissingFileAndFolderAreErrors) {
  // Both are errors in the outer result, not the empty optional of a file that is not EDF.
  EXPECT_FALSE(GetDataFromEDF(dir_ / "absent.edf").has_value());
  EXPECT_FALSE(GetDataFromEDF(dir_.path()).has_value());
}

TEST_F(EdfReaderTest, HeaderForDisplay) {
  EdfBuilder b;
  b.records = 2;
  b.reserved = "EDF+C";
  b.duration = "0.5";
  b.AddSignal({.label = "EEG Fpz-Cz", .unit = "uV", .samples_per_record = 128});
  b.AddSignal({.label = "EDF Annotations", .samples_per_record = 30});
  const auto path = b.Write(dir_ / "h.edf");
  auto got = ReadEDFHeader(path);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  ASSERT_TRUE(got->has_value());
  const EdfHeader& h = **got;
  EXPECT_EQ(h.version, "0");
  EXPECT_EQ(h.patient, "X123 M 02-AUG-1951 X");
  EXPECT_EQ(h.start_date, "16.09.15");
  // 256 bytes plus 256 for each of the two signals.
  EXPECT_EQ(h.header_bytes, 768);
  EXPECT_EQ(h.reserved, "EDF+C");
  EXPECT_EQ(h.record_count, 2);
  EXPECT_EQ(h.record_duration, 0.5);
  ASSERT_EQ(h.signals.size(), 2u);
  // The label is shortened by the label rule, while sites keeps the field's full text; that is
  // what still shows the second signal as "EDF Annotations".
  EXPECT_EQ(h.signals[0].label, "Fpz-Cz");
  EXPECT_EQ(h.signals[0].sites, "EEG Fpz-Cz");
  EXPECT_EQ(h.signals[0].samples_per_record, 128);
  EXPECT_EQ(h.signals[1].sites, "EDF Annotations");
  EXPECT_EQ(h.RecordBytes(), 2 * (128 + 30));
  // 768 + 2 * 316 = 1400 bytes, with 2 * (128 + 30) = 316 bytes to a record.
  EXPECT_EQ(h.file_size, b.Build().size());

  b.version = "1";
  auto not_edf = ReadEDFHeader(b.Write(dir_ / "n.edf"));
  ASSERT_TRUE(not_edf.has_value());
  EXPECT_FALSE(not_edf->has_value());
}

}  // namespace
}  // namespace corvane::edf
