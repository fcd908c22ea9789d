// The taken signal's samples across the reader's ways of reading records: contiguous (one
// signal), several records per read (runs close together) and one read per record (runs far
// apart), with the taken signal first or after annotation signals, and reads that span many
// buffers.
#include <gtest/gtest.h>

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
    // Lose the last byte of the taken signal's last run: the file ends inside record 40.
    const std::size_t data_bytes = bytes.size() - b.Header().size();
    bytes.resize(b.Header().size() + data_bytes / 40 * 39 + 511);
    testing::TempDir dir;
    testing::WriteFile(dir / "t.edf", bytes);
    auto got = GetDataFromEDF(dir / "t.edf");
    ASSERT_FALSE(got.has_value()) << spr.size();
    EXPECT_NE(got.error().message.find("record 40"), std::string::npos) << got.error().message;
  }
}

}  // namespace
}  // namespace corvane::edf
