/*
 * Checks that a Command binds a function with leading arguments and keywords, and that its name
 * carries a number counted across the whole process. Collect and Join return what they were called
 * with, so argument order and keyword merging can be read from the result. The numbering test
 * relies on one binder made during static initialisation.
 */
#include "gui/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::gui {
namespace {

std::vector<std::string> Collect(std::string a, std::string b, std::string c) {
  return {a, b, c};
}

// Appends the keywords in the iteration order of Keywords; the "merged" case fixes that order as j
// before k, although k is the preset.
std::string Join(const std::string& a, const Keywords& kw) {
  std::string out = a;
  for (const auto& [k, v] : kw) out += ";" + k + "=" + v;
  return out;
}

// Made during static initialisation, before any test: the first binder of the process.
const std::string kFirstBinderName = Command("Collect", &Collect, "x", "y", "z").name();

TEST(CommandTest, FirstBinderIsNumbered100) {
  EXPECT_EQ(kFirstBinderName, "Collect_100");
}

TEST(CommandTest, NamesAreDistinctAndRunning) {
  const Command a("Collect", &Collect, "1", "2", "3");
  const Command b("Collect", &Collect, "1", "2", "3");
  const Command c("Join", &Join);
  // Reads the number back from the name because earlier tests have made binders too. Only the
  // lower bound is fixed, 100 being taken; the next two numbers must follow directly, whatever
  // function is bound.
  const int na = std::stoi(a.name().substr(a.name().rfind('_') + 1));
  EXPECT_GE(na, 101);
  EXPECT_EQ(b.name(), "Collect_" + std::to_string(na + 1));
  EXPECT_EQ(c.name(), "Join_" + std::to_string(na + 2));

  const auto copy = a;  // a copy is the same binder
  EXPECT_EQ(copy.name(), a.name());
}

TEST(CommandTest, PresetArgumentsComeFirst) {
  struct Case {
    std::vector<std::string> expected;
    std::vector<std::string> got;
  };
  const Case cases[] = {
      {{"p1", "p2", "p3"}, Command("Collect", &Collect, "p1", "p2", "p3")()},
      {{"p1", "p2", "c1"}, Command("Collect", &Collect, "p1", "p2")("c1")},
      {{"p1", "c1", "c2"}, Command("Collect", &Collect, "p1")("c1", "c2")},
      {{"c1", "c2", "c3"}, Command("Collect", &Collect)("c1", "c2", "c3")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(CommandTest, BinderCanBeCalledRepeatedly) {
  int calls = 0;
  const Command count(
      "count", [&calls](int step) { calls += step; }, 2);
  // Each call adds the bound 2 again, so two calls take the count from 0 to 4.
  count();
  count();
  EXPECT_EQ(calls, 4);
}

TEST(CommandTest, PresetKeywordsWinOverGivenOnes) {
  struct Case {
    const char* name;
    Keywords preset;
    Keywords given;
    std::string expected;
  };
  const Case cases[] = {
      {"none", {}, {}, "a"},
      {"preset only", {{"k", "p"}}, {}, "a;k=p"},
      {"given only", {}, {{"k", "g"}}, "a;k=g"},
      {"same name: preset wins", {{"k", "p"}}, {{"k", "g"}}, "a;k=p"},
      {"merged", {{"k", "p"}}, {{"j", "g"}}, "a;j=g;k=p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Command join("Join", &Join, std::string("a"));
    join.WithKeywords(c.preset);
    EXPECT_EQ(join.CallWithKeywords(c.given), c.expected);
    EXPECT_EQ(join.preset_keywords(), c.preset);  // the call does not change the preset
  }
}

TEST(CommandTest, PresetArgumentsAreCopiedAtBinding) {
  std::string text = "before";
  const Command bound("Collect", &Collect, text, "b", "c");
  text = "after";
  EXPECT_EQ(bound()[0], "before");
}

}  // namespace
}  // namespace corvane::gui
