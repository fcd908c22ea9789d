// The taken signal's samples across the reader's ways of reading records: contiguous (one
// signal), several records per read (runs close together) and one read per record (runs far
// apart), with the taken signal first or after annotation signals, and reads that span many
// buffers.
#include <gtest/gtest.h>

#include "edf/compat.h"
#include "edf/edf_reader.h"
#include "support/edf_builder.h"
#include "support/temp_dir.h"

namespace corvane::edf {
namespace {

using testing::EdfBuilder;
using testing::EdfSignalSpec;

TEST(EdfSamples, EveryReadPathGivesTheTakenSignalExactly) {
  struct Case {
    std::string name;
    std::vector<std::int64_t> samples_per_record;  // per signal
    bool annotations_first;
    std::int64_t records;
  };
  const Case cases[] = {
      {"one signal, many buffers", {256}, false, 2100},
      {"one signal, odd sizes", {7}, false, 333},
      {"one sample per record", {1}, false, 100},
      {"runs close together", {256, 256, 256, 256}, false, 600},
      {"runs close, uneven", {3, 500, 1, 17}, false, 1200},
      {"runs far apart", std::vector<std::int64_t>(32, 256), false, 300},
      {"record larger than a buffer", {300000, 300000}, false, 2},
      {"record larger than a buffer, close", {600000, 1000}, false, 2},
      {"after annotations, close", {60, 256, 128}, true, 700},
      {"after annotations, far", {60, 256, 10000}, true, 50},
      {"taken signal empty", {0, 5}, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdfBuilder b;
    b.records = c.records;
    for (std::size_t i = 0; i < c.samples_per_record.size(); ++i) {
      EdfSignalSpec s;
      s.label = (i == 0 && c.annotations_first) ? "EDF Annotations" : "EEG S" + std::to_string(i);
      s.samples_per_record = c.samples_per_record[i];
      b.AddSignal(s);
    }
    testing::TempDir dir;
    auto got = GetDataFromEDF(b.Write(dir / "s.edf"));
    ASSERT_TRUE(got.has_value()) << got.error().message;
    ASSERT_TRUE(got->has_value());
    const EdfData& d = **got;
    const std::size_t taken = c.annotations_first ? 1 : 0;
    EXPECT_EQ(d.signal_index, taken);
    ASSERT_EQ(d.samples.size(), 1u);
    const std::vector<std::int16_t> want = b.SamplesOf(taken);
    ASSERT_EQ(d.samples[0].size(), want.size());
    EXPECT_TRUE(d.samples[0] == want);
  }
}

TEST(EdfSamples, TruncationIsFoundInEveryReadPath) {
  for (std::vector<std::int64_t> spr :
       {std::vector<std::int64_t>{256}, {256, 256}, std::vector<std::int64_t>(32, 256)}) {
    EdfBuilder b;
    b.records = 40;
    for (std::int64_t n : spr) b.AddSignal({.samples_per_record = n});
    Bytes bytes = b.Build();
    // Lose the last byte of the taken signal's run in record 39, and all of record 40: the
    // file ends inside record 39, more than a partial last record short.
    const std::size_t data_bytes = bytes.size() - b.Header().size();
    bytes.resize(b.Header().size() + data_bytes / 40 * 38 + 511);
    testing::TempDir dir;
    testing::WriteFile(dir / "t.edf", bytes);
    auto got = GetDataFromEDF(dir / "t.edf");
    ASSERT_FALSE(got.has_value()) << spr.size();
    EXPECT_NE(got.error().message.find("record 39"), std::string::npos) << got.error().message;
  }
}

// Several signals read together give what each gives read alone, value for value and failure
// for failure: runs of one record close together or far apart, in any order, repeated, empty,
// beyond the last signal, and in files cut short after their header was read.
TEST(EdfSamples, SignalsReadTogetherAreThoseReadAlone) {
  struct Case {
    std::string name;
    std::vector<std::int64_t> samples_per_record;  // per signal
    std::int64_t records;
    std::vector<std::size_t> indices;
    std::size_t cut_bytes;  // taken off the end of the file
  };
  const Case cases[] = {
      {"six of 21, many buffers", std::vector<std::int64_t>(21, 500), 300, {4, 5, 6, 7, 19, 20}, 0},
      {"uneven, out of order, repeated", {3, 500, 1, 17, 256}, 900, {3, 0, 4, 3, 1}, 0},
      {"far apart: one after another", std::vector<std::int64_t>(64, 100), 50, {0, 63}, 0},
      {"an empty signal and one past the last", {0, 5, 7}, 40, {0, 1, 2, 3}, 0},
      {"record larger than a buffer", {300000, 300000}, 3, {1, 0}, 0},
      {"file ends inside the last record", {256, 256, 256}, 40, {2, 0, 1}, 300},
      {"file ends in the first run only", {256, 256, 256}, 40, {0, 2}, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdfBuilder b;
    b.records = c.records;
    for (const std::int64_t n : c.samples_per_record) b.AddSignal({.samples_per_record = n});
    Bytes bytes = b.Build();
    testing::TempDir dir;
    testing::WriteFile(dir / "m.edf", bytes);
    auto header = ReadEDFHeader(dir / "m.edf");
    ASSERT_TRUE(header && *header);
    // A file cut after its header was read: it has changed since.
    bytes.resize(bytes.size() - c.cut_bytes);
    testing::WriteFile(dir / "m.edf", bytes);
    const auto together = ReadEDFSignals(dir / "m.edf", **header, c.indices);
    ASSERT_EQ(together.size(), c.indices.size());
    for (std::size_t i = 0; i < c.indices.size(); ++i) {
      SCOPED_TRACE(c.indices[i]);
      const auto alone = ReadEDFSignal(dir / "m.edf", **header, c.indices[i]);
      ASSERT_EQ(together[i].has_value(), alone.has_value());
      if (alone) {
        EXPECT_TRUE(*together[i] == *alone);
      } else {
        EXPECT_EQ(together[i].error().message, alone.error().message);
      }
    }
  }
}

}  // namespace
}  // namespace corvane::edf
