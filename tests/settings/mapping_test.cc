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

// Keys and values of every size keep their bytes: sizes around the one-byte and two-byte size
// fields of a record, empty texts, and values beyond the arena's blocks, each replaced by each
// other, with a neighbour on either side that must stay as it is.
TEST(MappingTest, KeepsTextsOfEverySizeThroughReplacements) {
  const std::size_t sizes[] = {0, 1, 127, 128, 129, 16383, 16384, 16385, 70000, 1u << 20};
  const auto text = [](std::size_t n, char c) {
    std::string t(n, c);
    for (std::size_t i = 0; i < n; i += 7) t[i] = static_cast<char>('a' + i % 26);
    return t;
  };
  for (const std::size_t key_size : sizes) {
    if (key_size > 16385) continue;
    const std::string key = text(key_size, 'k');
    for (const std::size_t first : sizes) {
      for (const std::size_t second : sizes) {
        Mapping m;
        m.set("before", "1");
        m.set(key, text(first, 'v'));
        m.set("after", "2");
        ASSERT_EQ(m.find(key), text(first, 'v')) << key_size << " " << first;
        m.set(key, text(second, 'w'));
        ASSERT_EQ(m.find(key), text(second, 'w')) << key_size << " " << first << " " << second;
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"before", "1"}, {key, text(second, 'w')}, {"after", "2"}};
        EXPECT_TRUE(std::equal(m.begin(), m.end(), expected.begin(), expected.end()))
            << key_size << " " << first << " " << second;
      }
    }
  }
}

// A key or value given as a view of the mapping's own texts is read before anything it views is
// given up, also when the change makes the mapping anew.
TEST(MappingTest, SetTakesViewsOfItsOwnTexts) {
  Mapping m;
  m.set("a", std::string(100000, 'x') + "end");
  m.set("same", *m.find("a"));
  EXPECT_EQ(m.find("same"), *m.find("a"));
  m.set("a", *m.find("a"));  // the same size: in place
  EXPECT_EQ(m.find("a")->size(), 100003u);
  // Each step makes the value one byte shorter from its own text; the records left behind
  // soon outweigh the entries, so the mapping is made anew on the way.
  for (int i = 0; i < 2000; ++i) m.set("a", m.find("a")->substr(1));
  EXPECT_EQ(m.find("a"), std::string(98000, 'x') + "end");
  m.set(m.find("same")->substr(0, 3), "key from a value");
  EXPECT_EQ(m.find("xxx"), "key from a value");
  const std::vector<std::string> keys = Keys(m);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "same", "xxx"}));
}

// Positions number the entries in insertion order with the holes of erased ones; a copy and a
// mapping made anew number them without holes.
TEST(MappingTest, PositionsKeepHolesUntilTheMappingIsMadeAnew) {
  Mapping m{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}};
  ASSERT_TRUE(m.erase("b"));
  EXPECT_EQ(m.positions(), 4u);
  EXPECT_EQ(m.size(), 3u);
  EXPECT_FALSE(m.live(1));
  EXPECT_EQ(m.position_of("b"), Mapping::kNoPosition);
  EXPECT_EQ(m.position_of("c"), 2u);
  EXPECT_EQ(m.at(2), (std::pair<std::string, std::string>{"c", "3"}));
  m.set("b", "5");
  EXPECT_EQ(m.position_of("b"), 4u);
  EXPECT_EQ(Keys(m), (std::vector<std::string>{"a", "c", "d", "b"}));

  const Mapping copy = m;
  EXPECT_EQ(copy.positions(), 4u);
  EXPECT_EQ(Keys(copy), (std::vector<std::string>{"a", "c", "d", "b"}));
  for (const std::string key : {"a", "b", "c", "d"}) EXPECT_EQ(copy.find(key), m.find(key));

  // Erasing all but a few of many entries makes the mapping anew on the way: the holes do not
  // stay.
  Mapping many;
  for (int i = 0; i < 100000; ++i) many.set("k" + std::to_string(i), "v");
  for (int i = 0; i < 100000; ++i)
    if (i % 100 != 0) many.erase("k" + std::to_string(i));
  EXPECT_EQ(many.size(), 1000u);
  EXPECT_LT(many.positions(), 10000u);
  std::size_t next = 0;
  for (const auto& [key, value] : many) {
    EXPECT_EQ(key, "k" + std::to_string(next)) << next;
    next += 100;
  }
}

// The same keys in many sections, as a settings file has them, each found with its own value.
TEST(MappingTest, ManySectionsWithTheSameOptions) {
  Mapping m;
  constexpr int kSections = 50000;
  const char* options[] = {"clientid", "name", "path"};
  for (int i = 0; i < kSections; ++i)
    for (const char* option : options)
      m.set("client" + std::to_string(i) + "." + option, option + std::to_string(i));
  ASSERT_EQ(m.size(), 3u * kSections);
  for (int i = 0; i < kSections; i += 7)
    for (const char* option : options)
      ASSERT_EQ(m.find("client" + std::to_string(i) + "." + option), option + std::to_string(i));
  EXPECT_FALSE(m.contains("client1.Name"));  // keys are compared as they are
  EXPECT_FALSE(m.contains("client" + std::to_string(kSections) + ".name"));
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
