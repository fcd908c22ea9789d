// The signal a file gives when no channel is chosen: the one rule the pass, the import form and
// `corvane edf info` share.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "edf/edf_reader.h"
#include "sites/sites.h"

namespace corvane::sites {
namespace {

// A header of signals with these label fields, each labelled by the label rule.
edf::EdfHeader Header(const std::vector<std::string>& label_fields) {
  edf::EdfHeader h;
  for (const std::string& field : label_fields) {
    edf::EdfSignalHeader s;
    s.sites = field;
    s.label = edf::SiteLabel(field);
    h.signals.push_back(s);
  }
  return h;
}

constexpr std::optional<std::size_t> kNone = std::nullopt;

TEST(DefaultSignalTest, FirstOrdinarySignalAndTheLabelOfFurtherFiles) {
  const struct {
    std::vector<std::string> fields;
    std::optional<std::size_t> first_ordinary;
    std::optional<std::size_t> in_first_file;
    std::optional<std::size_t> in_further_file;
  } cases[] = {
      {{}, kNone, kNone, kNone},  // no signals: no channel, and no failure
      {{"EEG C3"}, 0, 0, 0},
      {{"EEG C3", "EEG C4"}, 0, 0, 0},
      {{"EDF Annotations", "EEG O1"}, 1, 1, 1},
      {{"  EDF Annotations  ", "EEG O1"}, 1, 1, 1},  // the label field is compared stripped
      {{"EEG C3", "EDF Annotations"}, 0, 0, 0},
      {{"EDF Annotations", "                "}, 1, 1, kNone},  // an empty label
      {{"EEG C3 A1"}, 0, 0, 0},  // the label rule gives "EEG": not empty
      {{"EDF Annotationsx", "EEG C3"}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.fields));
    const edf::EdfHeader h = Header(c.fields);
    EXPECT_EQ(FirstOrdinarySignal(h), c.first_ordinary);
    const auto first = DefaultSignal("a.edf", h, /*first_file=*/true);
    ASSERT_TRUE(first.has_value()) << first.error().message;
    EXPECT_EQ(*first, c.in_first_file);
    const auto further = DefaultSignal("b.edf", h, /*first_file=*/false);
    ASSERT_TRUE(further.has_value()) << further.error().message;
    EXPECT_EQ(*further, c.in_further_file);
  }
}

TEST(DefaultSignalTest, AFileOfAnnotationsOnlyIsRefusedByName) {
  const edf::EdfHeader h = Header({"EDF Annotations", "EDF Annotations"});
  EXPECT_EQ(FirstOrdinarySignal(h), kNone);
  for (const bool first_file : {true, false}) {
    const auto got = DefaultSignal("notes.edf", h, first_file);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message,
              "notes.edf: no signal to convert: every signal is an \"EDF Annotations\" signal; "
              "pick an EDF file that holds a recorded signal");
  }
}

}  // namespace
}  // namespace corvane::sites
