// Canonical names of signal labels and the resolution of the channels a user asks for, on the
// labels of a real clinical file (the TUH labels of 00009578_s006_t001.edf) and on small ones.
#include "sites/sites.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane::sites {
namespace {

// The 27 label fields of 00009578_s006_t001.edf, in file order.
const std::vector<std::string> kTuhLabels = {
    "EEG FP1-REF", "EEG FP2-REF", "EEG F3-REF", "EEG F4-REF",   "EEG C3-REF", "EEG C4-REF",
    "EEG P3-REF",  "EEG P4-REF",  "EEG O1-REF", "EEG O2-REF",   "EEG F7-REF", "EEG F8-REF",
    "EEG T3-REF",  "EEG T4-REF",  "EEG T5-REF", "EEG T6-REF",   "EEG T1-REF", "EEG T2-REF",
    "EEG FZ-REF",  "EEG CZ-REF",  "EEG PZ-REF", "EEG EKG1-REF", "EEG A1-REF", "EEG A2-REF",
    "IBI",         "BURSTS",      "SUPPR"};

TEST(CanonicalNameTest, StripsTypeWordAndReferenceSuffix) {
  const struct {
    const char* label;
    const char* name;
  } cases[] = {
      {"EEG FP1-REF", "FP1"},
      {"  EEG C3-REF    ", "C3"},
      {"eeg cz-ref", "cz"},
      {"EEG T3-LE", "T3"},
      {"EEG O1-AR", "O1"},
      {"EEG Pz-AVG", "Pz"},
      {"ECG EKG1-REF", "EKG1"},
      {"EOG LOC", "LOC"},
      {"EMG Chin", "Chin"},
      {"EEG C3-A1", "C3-A1"},  // a derivation stays one
      {"C3-A1", "C3-A1"},
      {"Fpz-Cz", "Fpz-Cz"},
      {"EEG", "EEG"},      // a type word alone is the name
      {"EEGC3", "EEGC3"},  // no space: not a type word
      {"IBI", "IBI"},
      {"-REF", "-REF"},  // a suffix alone is the name
      {"Resp oro-nasal", "Resp oro-nasal"},
      {"", ""},
      // A reference word after a space, as after a hyphen.
      {"C3 Ref", "C3"},
      {"EEG C3 REF", "C3"},
      {"C3 ref", "C3"},
      {"C3 LE", "C3"},
      {"EEG C3 A1A2", "C3"},
      {"C3 A1+A2", "C3"},
      {"C3 M1M2", "C3"},
      {"C3-A1A2", "C3"},
      {"Pz AVG", "Pz"},
      {"O1 AR", "O1"},
      {"C3  Ref ", "C3"},
      {"EEG Ref", "Ref"},  // a reference word alone is the name
      {"C3 A1", "C3 A1"},  // an electrode after a space is no reference word
      {"C3 Reference", "C3 Reference"},
      {"C3Ref", "C3Ref"},  // neither hyphen nor space before it
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalName(c.label), c.name) << c.label;
}

TEST(CompareSitesTest, AliasesAndCase) {
  const struct {
    const char* a;
    const char* b;
    SiteMatch match;
  } cases[] = {
      {"C3", "c3", SiteMatch::kSame},
      {"T3", "T7", SiteMatch::kSame},
      {"T8", "t4", SiteMatch::kSame},
      {"T5", "P7", SiteMatch::kSame},
      {"P8", "T6", SiteMatch::kSame},
      {"A1", "M1", SiteMatch::kEarMastoid},
      {"m2", "A2", SiteMatch::kEarMastoid},
      {"A1", "M2", SiteMatch::kNone},
      {"C3-A1", "C3-M1", SiteMatch::kEarMastoid},
      {"T3-A1", "T7-A1", SiteMatch::kSame},
      {"C3-A1", "C3", SiteMatch::kNone},
      {"C3", "C4", SiteMatch::kNone},
      {"", "", SiteMatch::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareSites(c.a, c.b), c.match) << c.a << " " << c.b;
}

TEST(ParseChannelSpecTest, Forms) {
  const struct {
    const char* text;
    bool ok;
    const char* name;
    std::optional<std::string> label, minus;
  } cases[] = {
      {"C3-A1", true, "C3-A1", std::nullopt, std::nullopt},
      {" Cz ", true, "Cz", std::nullopt, std::nullopt},
      {"C3=EEG C3-REF", true, "C3", "EEG C3-REF", std::nullopt},
      {"C3-A1=EEG C3-REF - EEG A1-REF", true, "C3-A1", "EEG C3-REF", "EEG A1-REF"},
      {"X=C3-A1", true, "X", "C3-A1", std::nullopt},  // a hyphen without spaces is a label's own
      {"=EEG C3-REF", false, "", std::nullopt, std::nullopt},
      {"C3=", false, "", std::nullopt, std::nullopt},
      {"C3=EEG C3-REF - ", false, "", std::nullopt, std::nullopt},
      // A label in double quotes may hold " - ".
      {"C3=\"Fp1 - A1\"", true, "C3", "Fp1 - A1", std::nullopt},
      {" C3 = \" Fp1 - A1 \" ", true, "C3", "Fp1 - A1", std::nullopt},
      {"X=\"Fp1 - A1\" - \"Fp2 - A2\"", true, "X", "Fp1 - A1", "Fp2 - A2"},
      {"X=\"Fp1 - A1\" - EEG Cz", true, "X", "Fp1 - A1", "EEG Cz"},
      {"X=EEG C3 - \"Fp2 - A2\"", true, "X", "EEG C3", "Fp2 - A2"},
      {"X=EEG C3 - EEG A1 - x", true, "X", "EEG C3", "EEG A1 - x"},  // the rest is the second
      {"C3=\"Fp1 - A1", false, "", std::nullopt, std::nullopt},      // not closed
      {"C3=\"\"", false, "", std::nullopt, std::nullopt},            // empty
      {"C3=\"Fp1\" A1", false, "", std::nullopt, std::nullopt},      // no " - " after it
      {"C3=\"Fp1\" - ", false, "", std::nullopt, std::nullopt},
      {"C3=A - \"Fp1\" x", false, "", std::nullopt, std::nullopt},  // text after the second
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto spec = ParseChannelSpec(c.text);
    ASSERT_EQ(spec.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(spec.error().code, kUnresolvedChannel);
      continue;
    }
    EXPECT_EQ(spec->name, c.name);
    EXPECT_EQ(spec->label, c.label);
    EXPECT_EQ(spec->minus, c.minus);
  }
}

// What a resolution gives, 1-based as users count signals: {file, signal, minus or 0}.
struct Where {
  std::size_t file, signal, minus;
  bool operator==(const Where&) const = default;
};

TEST(ResolveChannelTest, TuhLabels) {
  const std::vector<FileSignals> tuh = {{"tuh.edf", kTuhLabels}};
  const struct {
    const char* spec;
    std::optional<Where> where;  // nullopt: refused
    bool warned;
  } cases[] = {
      {"C3-A1", Where{1, 5, 23}, false},  // rule 2: C3 minus A1
      {"C4-A2", Where{1, 6, 24}, false},
      {"P3-A1", Where{1, 7, 23}, false},
      {"P4-A2", Where{1, 8, 24}, false},
      {"Cz", Where{1, 20, 0}, false},  // a single electrode with its own reference
      {"cz", Where{1, 20, 0}, false},
      {"T7-A1", Where{1, 13, 23}, false},  // T7 is T3
      {"P8", Where{1, 16, 0}, false},      // P8 is T6
      {"C3-M1", Where{1, 5, 23}, true},    // M1 is A1, with a warning
      {"IBI", Where{1, 25, 0}, false},
      {"C3=eeg c3-ref", Where{1, 5, 0}, false},
      {"X=EEG C3-REF - EEG CZ-REF", Where{1, 5, 20}, false},
      {"O1-O2", Where{1, 9, 10}, false},
      {"C3-A1=EEG C3-REF - EEG XX-REF", std::nullopt, false},
      {"Oz", std::nullopt, false},
      {"C3-Oz", std::nullopt, false},
      {"C3=C3", std::nullopt, false},  // a label is matched whole, not by canonical name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    const auto spec = ParseChannelSpec(c.spec);
    ASSERT_TRUE(spec);
    const auto got = ResolveChannel(*spec, tuh);
    ASSERT_EQ(got.has_value(), c.where.has_value()) << (got ? "" : got.error().message);
    if (!got) {
      EXPECT_EQ(got.error().code, kUnresolvedChannel);
      continue;
    }
    EXPECT_EQ((Where{got->file + 1, got->signal + 1, got->minus ? *got->minus + 1 : 0}), *c.where);
    EXPECT_EQ(!got->warnings.empty(), c.warned);
  }
}

// Labels with a space before the reference: NAME finds them by their canonical names, and a
// label that holds " - " is picked whole in double quotes.
TEST(ResolveChannelTest, LabelsWithASpaceBeforeTheReference) {
  const std::vector<FileSignals> files = {{"space.edf",
                                           {"EEG C3 Ref", "EEG C4 REF", "A1 Ref", "A2 REF",
                                            "Fp1 - A1", "P3 LE", "P4 A1A2", "EDF Annotations"}}};
  const struct {
    const char* spec;
    std::optional<Where> where;
  } cases[] = {
      {"C3-A1", Where{1, 1, 3}},
      {"C4-A2", Where{1, 2, 4}},
      {"C3", Where{1, 1, 0}},
      {"P3", Where{1, 6, 0}},
      {"P4", Where{1, 7, 0}},
      {"Fp1-A1", Where{1, 5, 0}},  // the label's own derivation
      {"C3=\"Fp1 - A1\"", Where{1, 5, 0}},
      {"X=\"Fp1 - A1\" - EEG C3 Ref", Where{1, 5, 1}},
      {"C3=Fp1 - A1", std::nullopt},  // unquoted: signals "Fp1" and "A1", which it lacks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    const auto spec = ParseChannelSpec(c.spec);
    ASSERT_TRUE(spec) << spec.error().message;
    const auto got = ResolveChannel(*spec, files);
    ASSERT_EQ(got.has_value(), c.where.has_value()) << (got ? "" : got.error().message);
    if (!got) continue;
    EXPECT_EQ((Where{got->file + 1, got->signal + 1, got->minus ? *got->minus + 1 : 0}), *c.where);
    EXPECT_TRUE(got->warnings.empty());
  }
  EXPECT_EQ(SitesAvailable(files[0]),
            (std::vector<std::string>{"C3-A1", "C4-A2", "P3-A1", "P4-A2"}));
}

TEST(ResolveChannelTest, FilesInOrderAndAmbiguity) {
  const std::vector<FileSignals> files = {
      {"a.edf", {"EEG C3-REF", "EEG C4-REF", "EDF Annotations"}},
      {"b.edf", {"EEG C3-A1", "EEG A1-REF", "EEG A2-REF", "EEG P3-LE", "EEG P3-REF"}},
      {"c.edf", {"EEG C4-REF", "EEG A2-REF", "EEG FP1-REF"}},
  };
  const struct {
    const char* spec;
    std::optional<Where> where;
  } cases[] = {
      {"C3", Where{1, 1, 0}},     // the first file that has it
      {"C3-A1", Where{2, 1, 0}},  // a.edf has C3 but no A1; b.edf holds C3-A1 itself
      {"C4-A2", Where{3, 1, 2}},  // a.edf has C4 but no A2: both from c.edf
      {"A2", Where{2, 3, 0}},
      {"FP1", Where{3, 3, 0}},
      {"P3", std::nullopt},     // two signals of b.edf are P3
      {"P3-A1", std::nullopt},  // so is its difference
      {"EDF Annotations", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    const auto got = ResolveChannel(ChannelSpec{.name = c.spec}, files);
    ASSERT_EQ(got.has_value(), c.where.has_value()) << (got ? "" : got.error().message);
    if (got) {
      EXPECT_EQ((Where{got->file + 1, got->signal + 1, got->minus ? *got->minus + 1 : 0}),
                *c.where);
    }
  }
}

TEST(ResolveChannelTest, RefusalNamesTheSiteListsSignalsAndShowsTheLabelForm) {
  const std::vector<FileSignals> files = {{"tuh.edf", kTuhLabels}};
  const auto got = ResolveChannel(ChannelSpec{.name = "Oz-A1"}, files);
  ASSERT_FALSE(got);
  const std::string& m = got.error().message;
  for (const char* part : {"channel \"Oz-A1\"", "\"tuh.edf\"", "5. \"EEG C3-REF\": C3",
                           "23. \"EEG A1-REF\": A1", "Oz-A1=LABEL", "Oz-A1=LABEL - LABEL"}) {
    EXPECT_NE(m.find(part), std::string::npos) << part << "\n" << m;
  }

  const std::vector<FileSignals> twice = {{"dup.edf", {"EEG C3-REF", "EEG C3-LE"}}};
  const auto dup = ResolveChannel(ChannelSpec{.name = "C3"}, twice);
  ASSERT_FALSE(dup);
  EXPECT_NE(dup.error().message.find("two signals of \"dup.edf\" are C3: 1. \"EEG C3-REF\", 2. "
                                     "\"EEG C3-LE\""),
            std::string::npos)
      << dup.error().message;
}

TEST(SitesAvailableTest, CommonSitesAFileCanGive) {
  EXPECT_EQ(SitesAvailable({"tuh.edf", kTuhLabels}),
            (std::vector<std::string>{"C3-A1", "C4-A2", "P3-A1", "P4-A2"}));
  EXPECT_EQ(SitesAvailable({"m.edf", {"EEG C4-M2", "EEG C3-REF", "EEG M1-REF"}}),
            (std::vector<std::string>{"C3-A1", "C4-A2"}));
  EXPECT_TRUE(SitesAvailable({"one.edf", {"EEG Fpz-Cz"}}).empty());
}

}  // namespace
}  // namespace corvane::sites
