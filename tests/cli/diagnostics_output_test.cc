// The command line's standard output: the libraries' diagnostic lines are printed there, each
// with its line end, in order with what the commands print through PrintOut, stdio and
// std::cout.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "cli/standard_output.h"
#include "util/diagnostics.h"

namespace corvane::cli {
namespace {

TEST(PrintDiagnosticsTest, LinesGoToStandardOutputInOrder) {
  PrintDiagnostics();
  ::testing::internal::CaptureStdout();
  PrintOut("printed\n");
  Diagnose("block at 270 size 2014 next 0");
  std::printf("stdio\n");
  Diagnose("");
  std::cout << "stream\n";
  Diagnose("last");
  const std::string out = ::testing::internal::GetCapturedStdout();
  SetDiagnosticSink(nullptr);
  EXPECT_EQ(out, "printed\nblock at 270 size 2014 next 0\nstdio\n\nstream\nlast\n");
  EXPECT_EQ(StandardOutputFailure(), 0);
}

}  // namespace
}  // namespace corvane::cli
