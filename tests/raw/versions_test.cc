// One hand-built recording in each accepted version, read by every reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "raw/compat.h"
#include "raw/reader.h"
#include "raw/reader_test_util.h"

namespace corvane::raw {
namespace {

using corvane::testing::BuildRaw;
using corvane::testing::DefaultRawSpec;
using corvane::testing::RawEvent;
using corvane::testing::RawSite;
using corvane::testing::RawSpec;
using corvane::testing::TempDir;
using ::testing::ElementsAre;

// Checks what the raw readers report for one three-channel recording stored in four format
// versions. One function fills the spec; the test turns it into bytes, writes them under a
// temporary directory and compares each answer with values that follow from the spec, so a change
// to a sample, scale or label there needs matching expectations. Channel 2 is the longest with
// 5000 samples but sets the length exclusion, so it must not decide the duration. Format 104 has
// its own expected results where the tag and extended fields matter.
RawSpec Recording(std::uint16_t version) {
  RawSpec spec = DefaultRawSpec(version, 3);
  spec.header.formatstring = "CCCIRI";
  spec.extended.lcode = 2;
  spec.extended.filler = "PB=422p ";
  spec.channels[0].header.device_type = 1;
  spec.channels[0].blocks = {{std::vector<std::int16_t>(300, 16)},
                             {std::vector<std::int16_t>(300, -16)}};
  spec.channels[1].header.scale = 0.25;
  spec.channels[1].blocks = {{{1, 2, 3}}, {std::vector<std::int16_t>(700, 4)}};
  spec.channels[2].header.length_exclusion = 1;
  spec.channels[2].blocks = {{std::vector<std::int16_t>(5000, 0)}};
  spec.control = {{{RawSite(0, "C3"), RawEvent(0, 0, "first comment")}},
                  {{RawSite(1, "C4"), RawEvent(17, 512), RawSite(2, "Cz")}}};
  return spec;
}

TEST(VersionsTest, EveryReaderOnEveryVersion) {
  for (std::uint16_t version : {104, 106, 108, 110}) {
    SCOPED_TRACE(version);
    TempDir dir;
    const auto img = BuildRaw(Recording(version));
    corvane::testing::WriteFile(dir / "store" / "c1" / "r.raw", img.bytes);
    const auto path = dir / "store" / "c1" / "r.raw";
    auto file = RandomAccessFile::Open(path);
    // A failed ASSERT leaves the whole test body, so the versions after the failing one are not
    // run.
    ASSERT_TRUE(file);

    const auto info = rawinfo(path, 0);
    ASSERT_TRUE(info);
    // This is channel 0's 300 + 300, not channel 1's 703 or channel 2's 5000.
    EXPECT_EQ(info->samples, 600u);
    EXPECT_EQ(info->clock_rate, 256);
    EXPECT_THAT(info->events.events,
                ElementsAre(Event{0, 0, "first comment"}, Event{17, 512, std::nullopt}));
    EXPECT_EQ(info->events.sites, (Sites{3, {"C3", "C4", "Cz", ""}}));

    // Channel 1 is the longest counted one: 703 samples, 3 seconds at 256.
    EXPECT_EQ(rawdate(path, 0), "2008-05-22 10:00 { 0:03}");

    const ControlEntries cb = rawcb(path, 0);
    EXPECT_EQ(cb.status, kStatusOk);
    // Two entries come from the first control block and three from the second.
    EXPECT_EQ(cb.entries.size(), 5u);

    const auto params = rawparams(*file);
    ASSERT_TRUE(params);
    // Channel 0 still shows its header scale of 0.5 here, even where the tag changes the values
    // read from it.
    EXPECT_THAT(params->scales, ElementsAre(0.5, 0.25, 0.5));

    const auto values = rawreadvalues(*file, 1);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 703u);
    // Index 2 ends the first block, 3 * 0.25, and index 702 ends the second, 4 * 0.25, so the two
    // blocks are joined without a gap.
    EXPECT_EQ((*values)[2], 0.75);
    EXPECT_EQ((*values)[702], 1.0);
    // Channel 0 is device type 1 under the "PB=422p " tag; format 104 has no such tag.
    const auto ch0 = rawreadvalues(*file, 0);
    ASSERT_TRUE(ch0);
    // Format 104 gives 16 * 0.5 = 8.0; the others give an eighth of that.
    EXPECT_EQ(ch0->front(), version == 104 ? 8.0 : 1.0);
    EXPECT_EQ(ch0->back(), version == 104 ? -8.0 : -1.0);

    EXPECT_EQ(rawheaderfield(*file, "VERSION", false), HeaderFieldValue(std::uint64_t{version}));
    EXPECT_EQ(rawheaderfield(*file, "CLIENTCODE", false), HeaderFieldValue(std::string("C0042")));
    if (version != 104) {
      EXPECT_EQ(rawheaderfield(*file, "LCODE", false), HeaderFieldValue(std::uint64_t{2}));
      EXPECT_EQ(rawheaderfield(*file, "FILLER", false), HeaderFieldValue(std::string("PB=422p ")));
      EXPECT_EQ(rawheaderfield(*file, "DEVICETYPE", false), HeaderFieldValue(std::uint64_t{1}));
    }

    const Catalogue cat = rawlist(dir / "store", "", 0, true);
    const std::string mark = version == 104 ? " " : "*";
    EXPECT_THAT(cat.lines, ElementsAre("c1   2008-05-22 10:00 { 0:03} " + mark +
                                       " C3 C4 Cz        first comment (CCCIRI:r.raw)"));
  }
}

}  // namespace
}  // namespace corvane::raw
