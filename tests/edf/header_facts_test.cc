// The facts of a header that the readers, the importer, the form and the command line share:
// a signal's rate, its bytes and byte offset within a data record, and where its samples lie.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "edf/edf_reader.h"

namespace corvane::edf {
namespace {

// Three signals of 3, 2 and 5 samples per record, 4 records of `duration` seconds.
EdfHeader Header(std::optional<double> duration) {
  EdfHeader h;
  h.header_bytes = 1024;
  h.record_count = 4;
  h.record_duration = duration;
  for (const std::int64_t n : {3, 2, 5}) h.signals.push_back({.samples_per_record = n});
  return h;
}

TEST(EdfHeaderTest, SignalRateIsSamplesPerRecordOverTheDuration) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::optional<double> duration;
    std::optional<double> rate_of_third;  // 5 samples per record
  } cases[] = {
      {"one second", 1.0, 5.0},         {"half a second", 0.5, 10.0},
      {"two seconds", 2.0, 2.5},        {"unreadable", std::nullopt, std::nullopt},
      {"zero", 0.0, std::nullopt},      {"negative", -1.0, std::nullopt},
      {"infinite", kInf, std::nullopt}, {"not a number", std::nan(""), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Header(c.duration).SignalRate(2), c.rate_of_third);
  }
}

TEST(EdfHeaderTest, BytesAndOffsetsWithinARecord) {
  const EdfHeader h = Header(1.0);
  EXPECT_EQ(h.signals[0].SampleBytes(), 2);
  EXPECT_EQ(h.signals[2].RecordBytes(), 10);
  EXPECT_EQ(h.RecordBytes(), 20);
  EXPECT_EQ(h.SignalOffset(0), 0);
  EXPECT_EQ(h.SignalOffset(1), 6);
  EXPECT_EQ(h.SignalOffset(2), 10);
  EXPECT_EQ(h.SignalOffset(3), 20);  // past the last signal: the whole record
}

TEST(EdfHeaderTest, RunOfASignal) {
  const struct {
    const char* name;
    std::int64_t record_count;
    std::uint64_t max_records;
    std::uint64_t want_records;
  } cases[] = {
      {"every record", 4, UINT64_MAX, 4},
      {"at most two", 4, 2, 2},
      {"no records", 0, UINT64_MAX, 0},
      {"an unknown count", -1, UINT64_MAX, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EdfHeader h = Header(1.0);
    h.record_count = c.record_count;
    const SignalRun run = h.Run(1, c.max_records);
    EXPECT_EQ(run.first_byte, 1024u + 6u);
    EXPECT_EQ(run.record_bytes, 20u);
    EXPECT_EQ(run.samples_per_record, 2u);
    EXPECT_EQ(run.records, c.want_records);
  }
}

}  // namespace
}  // namespace corvane::edf
