/*
 * Checks that diagnostic lines and warnings go to the callback installed for them and, with none
 * installed, to neither stdout nor stderr. The callback outlives the call that sets it, so each
 * test puts back the earlier one or clears its own at the end; those that capture locals by
 * reference must be gone before the locals are.
 */
#include "util/diagnostics.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/diagnostic_lines.h"
#include "util/warning.h"

namespace corvane {
namespace {

using corvane::testing::DiagnosticLines;

TEST(DiagnosticsTest, WithoutASinkNothingIsPrinted) {
  const DiagnosticSink none = SetDiagnosticSink(nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Diagnose("a line nobody asked for");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  SetDiagnosticSink(none);
}

TEST(DiagnosticsTest, TheSinkGetsEachLineInOrderAndIsReplacedAndPutBack) {
  std::vector<std::string> outer;
  const DiagnosticSink before =
      SetDiagnosticSink([&outer](std::string_view line) { outer.emplace_back(line); });
  Diagnose("first");
  {
    DiagnosticLines inner;  // takes the lines while it lives
    Diagnose("second");
    // An empty line is still delivered: the expected text has a newline after each line, so it
    // adds a second one.
    Diagnose("");
    EXPECT_EQ(inner.Take(), "second\n\n");
  }
  Diagnose("third");
  EXPECT_EQ(outer, (std::vector<std::string>{"first", "third"}));
  SetDiagnosticSink(before);
}

// Lines from many threads arrive whole, one at a time, none lost.
TEST(DiagnosticsTest, LinesFromManyThreadsArriveWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 500;
  std::vector<std::string> got;
  int inside = 0;
  bool overlapped = false;
  const DiagnosticSink before = SetDiagnosticSink([&](std::string_view line) {
    // The counter and the vector have no lock here and rely on Diagnose letting one line into the
    // sink at a time; a second entry before the decrement would set the flag.
    if (++inside > 1) overlapped = true;
    got.emplace_back(line);
    --inside;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        Diagnose("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  }
  for (std::thread& t : threads) t.join();
  SetDiagnosticSink(before);
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(got.size(), std::size_t{kThreads * kLines});
  // Each text holds its own thread and line number, so a set as large as the 4000 lines received
  // means that none came twice and, with the right count, none is missing.
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());
}

// Warnings, like diagnostic lines, reach the user through the front end's handler only.
TEST(WarningTest, WithoutAHandlerNothingIsPrinted) {
  SetWarningHandler(nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Warn("the folder of x.raw could not be flushed");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  std::vector<std::string> got;
  SetWarningHandler([&got](std::string_view text) { got.emplace_back(text); });
  Warn("told");
  SetWarningHandler(nullptr);
  EXPECT_EQ(got, std::vector<std::string>{"told"});
}

}  // namespace
}  // namespace corvane
