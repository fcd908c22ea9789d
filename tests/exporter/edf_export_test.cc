// A RAW recording as an EDF+ file: the choices made between the two formats (which channels,
// labels, ranges, clamped counts, header subfields, annotations), on recordings built in memory.
#include <gtest/gtest.h>

#include <string>

#include "exporter/edf_export.h"
#include "util/calendar.h"

namespace corvane::exporter {
namespace {

// Two channels and the silent padding channel, as a three-file import leaves them (format 110
// pads to four; here one padding channel is enough).
raw::Recording Recording() {
  raw::Recording r;
  r.version = 110;
  // At 4 samples per second the six counts of each channel last 1.5 seconds, which leaves the last
  // second partial.
  r.clock_rate = 4;
  r.client_code = "C 42";
  r.client_name = "Ann Smith";
  r.sex = 'F';
  r.birth_day = *DayNumber(1951, 8, 2);
  r.start_day = *DayNumber(2015, 9, 16);
  r.start_seconds = 20 * 3600 + 35 * 60 + 7;
  r.scales = {0.06904, 0.5, 0.06904};
  r.sites = {"Fpz-Cz", "", ""};
  // -32768 stands once in the first channel and twice in the second. The second has no site but
  // has counts; the third has neither, which makes it the padding.
  r.counts = {{1, -32768, 3, 4, 5, 6}, {7, -32768, -32768, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
  r.events = {
      {0, 0, std::string("09/16/2015 20:35:07")}, {19, 1200, std::string("mark")}, {17, 5, {}}};
  return r;
}

TEST(EdfExport, OneSignalPerChannelWithoutTheSilentPadding) {
  auto got = PlanEdfExport(Recording());
  ASSERT_TRUE(got) << got.error().message;
  const edf::EdfPlusFile& f = got->file;
  ASSERT_EQ(f.signals.size(), 2u);
  EXPECT_EQ(f.signals[0].label, "EEG Fpz-Cz");
  EXPECT_EQ(f.signals[1].label, "Channel 2");  // no site, but counts: kept
  // The limit is the largest count times the scale, rounded up to fit: 32767 x 0.06904 =
  // 2262.23368 becomes 2262.24.
  EXPECT_EQ(f.signals[0].phys_max, "2262.24");
  EXPECT_EQ(f.signals[0].phys_min, "-2262.24");
  EXPECT_EQ(f.signals[1].phys_max, "16383.5");
  EXPECT_EQ(f.signals[0].dimension, "uV");
  // The digital range is symmetric like the physical one, so a count of -32768 falls outside it
  // and is written as -32767.
  EXPECT_EQ(f.signals[0].dig_min, -32767);
  EXPECT_EQ(f.signals[0].dig_max, 32767);
  EXPECT_EQ(f.signals[0].samples_per_record, 4);
  EXPECT_EQ(f.signals[0].samples, (std::vector<std::int16_t>{1, -32767, 3, 4, 5, 6}));
  EXPECT_EQ(got->clamped, 3);
}

TEST(EdfExport, HeaderSubfieldsAndStart) {
  auto got = PlanEdfExport(Recording());
  ASSERT_TRUE(got);
  // Spaces separate the subfields, so those inside the code and the name become underscores.
  EXPECT_EQ(got->file.patient, "C_42 F 02-AUG-1951 Ann_Smith");
  EXPECT_EQ(got->file.recording, "Startdate 16-SEP-2015 X X corvane");
  const edf::EdfStart& s = got->file.start;
  EXPECT_EQ(std::tie(s.year, s.month, s.day, s.hour, s.minute, s.second),
            std::make_tuple(2015, 9, 16, 20, 35, 7));

  raw::Recording r = Recording();
  r.client_code.clear();
  r.client_name = "M\xFCller";  // Latin-1
  r.sex = 0;
  r.birth_day = 0;
  got = PlanEdfExport(r);
  ASSERT_TRUE(got);
  // An empty code, a sex of 0 and a birth day of 0 each become X, which keeps the number of
  // subfields; the byte outside ASCII becomes a question mark.
  EXPECT_EQ(got->file.patient, "X X X M?ller");
}

TEST(EdfExport, CommentAtZeroAndTheTrueEndOfAPartialLastSecond) {
  auto got = PlanEdfExport(Recording());
  ASSERT_TRUE(got);
  ASSERT_EQ(got->file.annotations.size(), 2u);
  EXPECT_EQ(got->file.annotations[0].onset, 0.0);
  EXPECT_EQ(got->file.annotations[0].text, "09/16/2015 20:35:07");
  EXPECT_EQ(got->file.annotations[1].onset, 1.5);  // 6 samples at 4 per second
  EXPECT_EQ(got->file.annotations[1].text, "recording ends");
  // Of the three events only the comment at zero is carried over; "recording ends" comes from the
  // length and not from an event.
  EXPECT_EQ(got->events_left_out, 2);

  raw::Recording whole = Recording();
  // Two more zeros make 8 counts, exactly two seconds, so no annotation of the true end is needed.
  for (auto& c : whole.counts) c.resize(8);
  whole.events.clear();
  got = PlanEdfExport(whole);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->file.annotations.empty());
  EXPECT_EQ(got->events_left_out, 0);
}

TEST(EdfExport, SignalLabels) {
  EXPECT_EQ(SignalLabel("C3", 0), "EEG C3");
  EXPECT_EQ(SignalLabel("", 3), "Channel 4");
  // An EDF label has 16 characters; "EEG " takes 4 and leaves 12 for the site.
  EXPECT_EQ(SignalLabel("0123456789abcdef", 0), "EEG 0123456789ab");
  EXPECT_EQ(SignalLabel("C\xE9", 0), "EEG C?");
  EXPECT_EQ(SignalLabel("A very long site", 0), "EEG A very long");  // no space at the cut
}

TEST(EdfExport, RefusesWhatEdfPlusCannotHold) {
  const struct {
    std::string name;
    // Each change starts from a valid recording. The scale of 400 fails because 32767 x 400 =
    // 13106800 has eight digits, and with its minus sign the lower limit no longer fits the
    // field's 8 characters.
    void (*change)(raw::Recording&);
    std::string message_part;
  } cases[] = {
      {"start in 1984", [](raw::Recording& r) { r.start_day = *DayNumber(1984, 12, 31); },
       "the year 1984"},
      {"start in 2085", [](raw::Recording& r) { r.start_day = *DayNumber(2085, 1, 1); },
       "the year 2085"},
      {"no start date", [](raw::Recording& r) { r.start_day = 0; }, "no valid year"},
      {"clock rate 0", [](raw::Recording& r) { r.clock_rate = 0; }, "clock rate"},
      {"scale 0", [](raw::Recording& r) { r.scales[0] = 0; }, "channel 0 has the scale"},
      {"scale too large", [](raw::Recording& r) { r.scales[1] = 400; }, "channel 1 has the scale"},
      {"time past midnight", [](raw::Recording& r) { r.start_seconds = 86400; }, "TIMECODE"},
      {"only silence",
       [](raw::Recording& r) {
         // Both remaining channels are silent and without a site, so leaving out the padding
         // leaves no signal.
         r.counts = {{0, 0}, {0, 0}};
         r.sites = {"", ""};
       },
       "no channel with data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    raw::Recording r = Recording();
    c.change(r);
    auto got = PlanEdfExport(r);
    ASSERT_FALSE(got);
    // Every refusal here has the same code; only the message tells the causes apart.
    EXPECT_EQ(got.error().code, kNotExportable);
    EXPECT_NE(got.error().message.find(c.message_part), std::string::npos) << got.error().message;
  }
}

}  // namespace
}  // namespace corvane::exporter
