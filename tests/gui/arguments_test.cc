/*
 * Checks command-line parsing with one table: a row holds an argument list and the debug flag,
 * picks, help and version marks expected from it. The loop parses each row and compares the four
 * results separately, printing the arguments on a mismatch and going on to the next row.
 */
#include "gui/arguments.h"

#include <gtest/gtest.h>

namespace corvane::gui {
namespace {

TEST(ArgumentsTest, Table) {
  struct Case {
    std::vector<std::string> args;
    bool debug;
    std::vector<std::string> picks;
    bool help = false;
    bool version = false;
  };
  // DEBUG counts wherever it stands and is never a pick: "--pick a.edf DEBUG b.edf" sets debug and
  // picks the two files. Words before "--pick" are not picks either. Rows that leave out the last
  // two fields expect no help and no version.
  const Case cases[] = {
      {{}, false, {}},
      {{"DEBUG"}, true, {}},
      {{"x", "DEBUG", "y"}, true, {}},
      {{"debug"}, false, {}},   // case-sensitive
      {{"DEBUG "}, false, {}},  // exactly the word
      {{"--DEBUG"}, false, {}},
      {{"--pick", "a.edf", "b.EDF"}, false, {"a.edf", "b.EDF"}},
      {{"--pick", "a.edf", "DEBUG", "b.edf"}, true, {"a.edf", "b.edf"}},
      {{"DEBUG", "--pick"}, true, {}},
      {{"--pick", "--pick"}, false, {"--pick"}},  // a file may have any name
      {{"a.edf", "--pick", "b.edf"}, false, {"b.edf"}},
      {{"--help"}, false, {}, true, false},
      {{"-h"}, false, {}, true, false},
      {{"DEBUG", "--version"}, true, {}, false, true},
      {{"--help", "--version"}, false, {}, true, true},
      {{"-help"}, false, {}},  // exactly the option
      {{"--HELP"}, false, {}},
      // After "--pick" they are file names like any other.
      {{"--pick", "--help", "--version", "-h"}, false, {"--help", "--version", "-h"}},
      {{"--version", "--pick", "a.edf"}, false, {"a.edf"}, false, true},
  };
  for (const Case& c : cases) {
    const ProgramArguments got = ParseArguments(c.args);
    EXPECT_EQ(got.debug, c.debug) << ::testing::PrintToString(c.args);
    EXPECT_EQ(got.picks, c.picks) << ::testing::PrintToString(c.args);
    EXPECT_EQ(got.help, c.help) << ::testing::PrintToString(c.args);
    EXPECT_EQ(got.version, c.version) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace corvane::gui
