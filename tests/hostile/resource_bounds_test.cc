// Readers stay within a small multiple of their input: cases found by fuzzing.
#include <gtest/gtest.h>

#include <string>

#include "settings/ini.h"

namespace corvane {
namespace {

// A text of a few hundred bytes whose replacements multiply to 8 MiB: refused, not expanded
// (found by fuzz_ini_load as an 80 MB allocation from a 122-byte input).
TEST(ResourceBoundsTest, ShortIniTextCannotExpandToMegabytes) {
  std::string text = "[s]\nv0 = xxxxxxxx\n";
  for (int i = 1; i <= 10; ++i) {
    const std::string ref = "%(v" + std::to_string(i - 1) + ")s";
    text += "v" + std::to_string(i) + " = " + ref + ref + ref + ref + "\n";
  }
  ASSERT_LT(text.size(), 400u);
  const auto got = settings::LoadConfigString(text);
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().message.find("too long"), std::string::npos) << got.error().ToString();
  // Replacements within the bound still work.
  const auto fine = settings::LoadConfigString("[s]\nroot = C:/Corvane\nclients = %(root)s/c\n");
  ASSERT_TRUE(fine.has_value());
  EXPECT_EQ(*fine->find("s.clients"), "C:/Corvane/c");
}

}  // namespace
}  // namespace corvane
