// The EDF+ writer: the header it fills from the layout tables, read back by our own reader; the
// annotation lists of the records; the physical limits rounded outward; what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "edf/edf_reader.h"
#include "edf/edf_writer.h"
#include "support/temp_dir.h"

namespace corvane::edf {
namespace {

using testing::TempDir;

// Encodes small EdfPlusFile values and checks the bytes, by reading the header back or by
// computing offsets into the records. TwoSignals is the common start: 4 samples per record, with 9
// samples in one signal and 2 in the other, which makes 3 records. The offsets rest on one layout:
// a header of 1024 bytes, then in each record 8 bytes for each signal and the annotation bytes
// last. The last test builds the same bytes from EdfPlusRecords, its header first and then the
// records in order.
EdfPlusFile TwoSignals() {
  EdfPlusFile f;
  f.patient = "C0042 F 02-AUG-1951 Ann_Smith";
  f.recording = "Startdate 16-SEP-2015 X X corvane";
  f.start = {2015, 9, 16, 20, 35, 7};
  for (const char* label : {"EEG C3", "EEG C4"}) {
    EdfOutSignal s;
    s.label = label;
    s.dimension = "uV";
    s.phys_min = "-2262.24";
    s.phys_max = "2262.24";
    s.dig_min = -32767;
    s.dig_max = 32767;
    s.samples_per_record = 4;
    f.signals.push_back(s);
  }
  f.signals[0].samples = {1, -2, 3, -32767, 32767, 6, 7, 8, 9};  // 2 records and 1 sample
  f.signals[1].samples = {10, 20};
  return f;
}

std::string Text(const Bytes& b) {
  return std::string(AsText(b));
}

TEST(EdfWriter, HeaderReadsBackThroughTheReader) {
  TempDir dir;
  auto bytes = EncodeEdfPlus(TwoSignals());
  ASSERT_TRUE(bytes) << bytes.error().message;
  testing::WriteFile(dir / "out.edf", *bytes);
  auto got = ReadEDFHeader(dir / "out.edf");
  ASSERT_TRUE(got && *got) << (got ? "not EDF" : got.error().message);
  const EdfHeader& h = **got;
  EXPECT_EQ(h.version, "0");
  EXPECT_EQ(h.patient, "C0042 F 02-AUG-1951 Ann_Smith");
  EXPECT_EQ(h.recording, "Startdate 16-SEP-2015 X X corvane");
  EXPECT_EQ(h.start_date, "16.09.15");
  EXPECT_EQ(h.start_time, "20.35.07");
  // 256 bytes for the file and 256 for each of three signals, the two of data and the annotation
  // signal the writer adds.
  EXPECT_EQ(h.header_bytes, 256 * 4);
  EXPECT_EQ(h.reserved, "EDF+C");
  // The longest signal decides: 9 samples at 4 per record need 3 records, although the 2 samples
  // of the other fit in the first.
  EXPECT_EQ(h.record_count, 3);
  EXPECT_EQ(h.record_duration, 1.0);
  ASSERT_EQ(h.signals.size(), 3u);
  EXPECT_EQ(h.signals[0].sites, "EEG C3");
  EXPECT_EQ(h.signals[1].phys_min, "-2262.24");
  EXPECT_EQ(h.signals[1].dig_max, "32767");
  EXPECT_EQ(h.signals[1].unit, "uV");
  EXPECT_EQ(h.signals[2].sites, "EDF Annotations");
  EXPECT_EQ(h.signals[2].dig_min, "-32768");
  // Every record holds its whole share; the file ends with the last record.
  EXPECT_EQ(static_cast<std::int64_t>(h.file_size), h.header_bytes + 3 * h.RecordBytes());
}

TEST(EdfWriter, SamplesArePaddedWithZerosToWholeRecords) {
  auto bytes = EncodeEdfPlus(TwoSignals());
  ASSERT_TRUE(bytes);
  const std::size_t header = 256 * 4;
  const std::size_t record = bytes->size() - header;
  ASSERT_EQ(record % 3, 0u);
  const std::size_t rb = record / 3;
  // Reads sample i of a signal in record r. A signal's share is 4 samples of 2 bytes, hence the
  // step of 8; sample(2, 0, 1) lies at header + 2 * rb + 2.
  const auto sample = [&](std::size_t r, std::size_t signal, std::size_t i) {
    return DecodeInt16(&(*bytes)[header + r * rb + signal * 8 + i * 2]);
  };
  EXPECT_EQ(sample(0, 0, 3), -32767);
  // The ninth sample, index 8, opens record 2; the three places after it are padding.
  EXPECT_EQ(sample(2, 0, 0), 9);
  EXPECT_EQ(sample(2, 0, 1), 0);
  EXPECT_EQ(sample(0, 1, 1), 20);
  EXPECT_EQ(sample(1, 1, 0), 0);
}

TEST(EdfWriter, EachRecordStartsWithItsTimeKeepingEntryAndHoldsItsAnnotations) {
  EdfPlusFile f = TwoSignals();
  // Records last one second, so the onset 2.25 belongs in record 2 and record 1 is left with its
  // time-keeping entry alone.
  f.annotations = {{0.0, "Eyes closed \xC3\xA9"}, {2.25, "recording ends"}};
  auto bytes = EncodeEdfPlus(f);
  ASSERT_TRUE(bytes);
  const std::size_t header = 256 * 4;
  const std::size_t rb = (bytes->size() - header) / 3;
  // What is left of a record after the two signals' 8 bytes each is the annotation signal.
  const std::size_t tal_bytes = rb - 2 * 8;
  const auto tal = [&](std::size_t r) {
    return Text(*bytes).substr(header + r * rb + 16, tal_bytes);
  };
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes, at which a plain literal would end. The text is a literal
  // of its own because the E of "Eyes" is a hex digit and would be read as part of \x14.
  EXPECT_EQ(tal(0).substr(0, 24), "+0\x14\x14\0+0\x14"s + "Eyes closed \xC3\xA9\x14\0"s);
  EXPECT_EQ(tal(1).substr(0, 6), "+1\x14\x14\0\0"s);
  EXPECT_EQ(tal(2).substr(0, 27), "+2\x14\x14\0+2.25\x14recording ends\x14\0"s);
  // The annotation signal is stored as 2-byte samples like the others, so its share cannot be an
  // odd number of bytes.
  EXPECT_EQ(tal_bytes % 2, 0u);
}

// The width counts the decimal point: for 2262.23368 a width of 7 leaves two decimals and gives
// 2262.24, a width of 8 leaves three and gives 2262.234. A value whose whole part does not fit
// once rounded up gives an empty text.
TEST(EdfWriter, CeilTextRoundsUpIntoTheWidth) {
  const struct {
    double v;
    std::size_t width;
    std::string want;
  } cases[] = {
      {2262.23368, 7, "2262.24"},  // 32767 x 0.06904
      {2262.23368, 8, "2262.234"},
      {32767.0, 7, "32767.0"},
      {8191.75, 7, "8191.75"},   // exact: not raised
      {0.000001, 7, "0.00001"},  // below the last place: up to it
      {
          9999999.5,
          7,
          "",
      },  // needs 8 digits
      {1234567.0, 7, "1234567"},
      {0.1 + 0.2, 7, "0.30001"},  // 0.30000000000000004: never below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(CeilText(c.v, c.width), c.want);
  }
}

TEST(EdfWriter, RefusesWhatEdfPlusCannotHold) {
  const struct {
    std::string name;
    // A plain function pointer is enough because the lambdas capture nothing; each makes one
    // change to an otherwise valid file.
    void (*change)(EdfPlusFile&);
    std::string message_part;
  } cases[] = {
      {"year before 1985", [](EdfPlusFile& f) { f.start.year = 1984; }, "1985 to 2084"},
      {"year after 2084", [](EdfPlusFile& f) { f.start.year = 2085; }, "1985 to 2084"},
      {"no such day", [](EdfPlusFile& f) { f.start.day = 31, f.start.month = 2; }, "not a date"},
      {"label too long", [](EdfPlusFile& f) { f.signals[0].label = "EEG 0123456789abc"; },
       "field 'Sites' of signal 1 at byte 256"},
      {"patient not ASCII", [](EdfPlusFile& f) { f.patient = "X X X M\xC3\xBCller"; },
       "printable ASCII"},
      {"sample below range", [](EdfPlusFile& f) { f.signals[1].samples[1] = -32768; },
       "signal 2 (\"EEG C4\"): sample 1 is -32768"},
      {"separator in annotation",
       [](EdfPlusFile& f) {
         // The literal is split because b is a hex digit and would otherwise become part of the
         // escape \x14.
         f.annotations.push_back({1.0,
                                  "a\x14"
                                  "b"});
       },
       "byte 0, 20 or 21"},
      {"negative onset",
       [](EdfPlusFile& f) {
         f.annotations.push_back({-1.0, "x"});
       },
       "before the start"},
      {"no samples per record", [](EdfPlusFile& f) { f.signals[0].samples_per_record = 0; },
       "0 samples per record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one case's change cannot cause the refusal expected of the
    // next.
    EdfPlusFile f = TwoSignals();
    c.change(f);
    auto got = EncodeEdfPlus(f);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find(c.message_part), std::string::npos) << got.error().message;
  }
}

// Written a record at a time from the signals' lengths alone, the file is the one encoded
// whole; a sample outside its digital range is refused, named by its signal and place.
TEST(EdfWriter, RecordAtATimeIsTheWholeFile) {
  const EdfPlusFile whole_file = TwoSignals();
  auto whole = EncodeEdfPlus(whole_file);
  ASSERT_TRUE(whole) << whole.error().message;
  EdfPlusFile f = whole_file;
  f.annotations = {{0, "start"}, {2.5, "late"}};
  auto annotated = EncodeEdfPlus(f);
  ASSERT_TRUE(annotated) << annotated.error().message;
  for (const bool with_annotations : {false, true}) {
    SCOPED_TRACE(with_annotations);
    EdfPlusFile lengths_only = with_annotations ? f : whole_file;
    // With the samples gone, the record count can come only from the lengths passed to Make.
    for (EdfOutSignal& s : lengths_only.signals) s.samples.clear();
    const std::int64_t lengths[] = {9, 2};
    auto records = EdfPlusRecords::Make(lengths_only, lengths);
    ASSERT_TRUE(records) << records.error().message;
    ASSERT_EQ(records->records(), 3);
    Bytes out(records->header().begin(), records->header().end());
    for (std::int64_t r = 0; r < records->records(); ++r) {
      std::vector<std::span<const std::int16_t>> samples;
      for (const EdfOutSignal& s : whole_file.signals) {
        // The start is capped at the signal's length, since subspan must not begin past the end:
        // in record 1 the signal of 2 samples starts at min(4, 2) = 2 and gives an empty span. The
        // spans run to the signal's end, so in record 0 the first one holds 9 samples, of which
        // the record takes 4.
        const auto first = std::min<std::size_t>(4 * r, s.samples.size());
        samples.push_back(std::span(s.samples).subspan(first));
      }
      // The output is compared as one run of bytes, so the records have to be appended in rising
      // order after the header.
      ASSERT_TRUE(records->AppendRecord(r, samples, &out));
    }
    EXPECT_EQ(Text(out), Text(with_annotations ? *annotated : *whole));
  }

  auto records = EdfPlusRecords::Make(whole_file);
  ASSERT_TRUE(records);
  const std::vector<std::int16_t> good{1, 2, 3, 4}, bad{0, -32768};
  const std::span<const std::int16_t> samples[] = {good, bad};
  Bytes out;
  const auto refused = records->AppendRecord(1, samples, &out);
  ASSERT_FALSE(refused);
  // The place counts from the signal's start, not the record's: record 1 times 4 samples plus
  // index 1 is 5. Signals count from 1 in the message, samples from 0.
  EXPECT_EQ(refused.error().message,
            "signal 2 (\"EEG C4\"): sample 5 is -32768, outside the digital range");
}

}  // namespace
}  // namespace corvane::edf
