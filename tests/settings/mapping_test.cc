#include "settings/mapping.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::settings {
namespace {

std::vector<std::string> Keys(const Mapping& m) {
  std::vector<std::string> keys;
  for (const auto& entry : m) keys.push_back(entry.first);
  return keys;
}

TEST(MappingTest, KeepsInsertionOrderAndPositionOnReplace) {
  Mapping m;
  m.set("b.x", "1");
  m.set("a.x", "2");
  m.set("c.x", "3");
  m.set("b.x", "4");
  EXPECT_EQ(Keys(m), (std::vector<std::string>{"b.x", "a.x", "c.x"}));
  EXPECT_EQ(*m.find("b.x"), "4");
  EXPECT_EQ(m.size(), 3u);
}

TEST(MappingTest, EraseAndReAddMovesToTheEnd) {
  Mapping m{{"a.x", "1"}, {"b.x", "2"}};
  EXPECT_TRUE(m.erase("a.x"));
  EXPECT_FALSE(m.erase("a.x"));
  EXPECT_EQ(m.find("a.x"), nullptr);
  EXPECT_FALSE(m.contains("a.x"));
  m.set("a.x", "3");
  EXPECT_EQ(Keys(m), (std::vector<std::string>{"b.x", "a.x"}));
}

// A copy has its own index: changing it must leave the original alone, and lookups in the copy
// must not reach into the original's entries.
TEST(MappingTest, CopiesAreIndependent) {
  Mapping a{{"a.x", "1"}, {"b.x", "2"}};
  Mapping b = a;
  b.set("a.x", "changed");
  b.erase("b.x");
  EXPECT_EQ(*a.find("a.x"), "1");
  EXPECT_TRUE(a.contains("b.x"));
  EXPECT_EQ(*b.find("a.x"), "changed");
  Mapping c;
  c = a;
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(*c.find("b.x"), "2");
  Mapping d = std::move(c);
  d.set("b.x", "3");
  EXPECT_EQ(*d.find("b.x"), "3");
  EXPECT_EQ(Keys(d), (std::vector<std::string>{"a.x", "b.x"}));
}

TEST(MappingTest, EqualityIgnoresOrder) {
  EXPECT_EQ((Mapping{{"a", "1"}, {"b", "2"}}), (Mapping{{"b", "2"}, {"a", "1"}}));
  EXPECT_NE((Mapping{{"a", "1"}}), (Mapping{{"a", "2"}}));
  EXPECT_NE((Mapping{{"a", "1"}}), (Mapping{{"a", "1"}, {"b", "1"}}));
}

}  // namespace
}  // namespace corvane::settings
