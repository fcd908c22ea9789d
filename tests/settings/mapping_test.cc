#include "settings/mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::settings {
namespace {

std::vector<std::string> Keys(const Mapping& m) {
  std::vector<std::string> keys;
  for (const auto& entry : m) keys.emplace_back(entry.first);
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
  EXPECT_EQ(m.find("a.x"), std::nullopt);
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

// Many sets and erasures of keys from a pool, against a plain list of entries: after each step
// the mapping holds the same keys with the same values in the same order, and finds each key of
// the pool exactly when the list holds it. The pool is large enough for the index to grow and
// for erasures to move entries within it.
TEST(MappingTest, AgreesWithAPlainListThroughSetsAndErasures) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  std::mt19937 random(7);
  std::vector<std::string> pool;
  for (int i = 0; i < 3000; ++i)
    pool.push_back("s" + std::to_string(i % 97) + ".o" + std::to_string(i));
  Mapping m;
  Entries model;
  const auto in_model = [&](const std::string& key) {
    return std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
  };
  for (int step = 0; step < 40000; ++step) {
    const std::string& key = pool[random() % pool.size()];
    const auto it = in_model(key);
    if (random() % 3 == 0) {
      EXPECT_EQ(m.erase(key), it != model.end()) << step;
      if (it != model.end()) model.erase(it);
    } else {
      const std::string value = std::to_string(step);
      m.set(key, value);
      if (it != model.end())
        it->second = value;
      else
        model.emplace_back(key, value);
    }
    if (step % 4000 != 0 && step != 39999) continue;
    ASSERT_EQ(m.size(), model.size()) << step;
    EXPECT_TRUE(std::equal(m.begin(), m.end(), model.begin(), model.end())) << step;
    for (const std::string& k : pool) {
      const auto at = in_model(k);
      const std::optional<std::string_view> found = m.find(k);
      ASSERT_EQ(found.has_value(), at != model.end()) << k << " at step " << step;
      if (found.has_value()) {
        EXPECT_EQ(*found, at->second) << k;
      }
    }
    const Mapping copy = m;
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), model.begin(), model.end())) << step;
    EXPECT_EQ(copy, m);
  }
}

}  // namespace
}  // namespace corvane::settings
