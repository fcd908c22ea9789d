/*
 * Checks the table that locates EDF header fields and the getters that read through it.
 * MakeEDFDict turns a number of signals into an offset and width for each field. The getters take
 * that table, a field name, the header text and a signal number counted from 0. The header texts
 * come from EdfBuilder, and the table has to be made for as many signals as were added, or the
 * offsets point into other fields. Text that is no number, unknown fields and reads outside the
 * header come back as errors.
 */
#include <gtest/gtest.h>

#include "edf/compat.h"
#include "edf/edf_layout.h"
#include "support/edf_builder.h"
#include "util/coding.h"

namespace corvane::edf {
namespace {

using testing::EdfBuilder;

// A per-signal field holds the values of all signals side by side, so the next field starts width
// * ns later: for two signals transducer is at 256 + 2 * 16 = 288 and unit at 288 + 2 * 80 = 448.
// With ns 0 the fields are laid out as for one signal, which is why filler2 is at 480 in both.
TEST(MakeEDFDict, OffsetsAccumulateInLayoutOrder) {
  struct Case {
    std::int64_t ns;
    std::string_view field;
    // Where the first signal's value starts; the value of signal k is k * width further on.
    std::int64_t offset;
    std::int64_t width;
  };
  const Case cases[] = {
      {0, "version", 0, 8},
      {0, "PatID", 8, 80},
      {0, "locID", 88, 80},
      {0, "StartDate", 168, 8},
      {0, "StartTime", 176, 8},
      {0, "hdrsize", 184, 8},
      {0, "filler1", 192, 44},
      {0, "nbrDataRec", 236, 8},
      {0, "durationDataRec", 244, 8},
      {0, "nrsignals", 252, 4},
      {0, "Sites", 256, 16},
      {0, "transducer", 272, 80},
      {0, "filler2", 480, 32},
      // With signals, each per-signal field takes width * ns.
      {2, "Sites", 256, 16},
      {2, "transducer", 288, 80},
      {2, "unit", 448, 8},
      {2, "physMin", 464, 8},
      {2, "physMax", 480, 8},
      {2, "digMin", 496, 8},
      {2, "digMax", 512, 8},
      {2, "prefilters", 528, 80},
      {2, "nrinDataRec", 688, 8},
      {2, "filler2", 704, 32},
      {1, "filler2", 480, 32},
      {3, "nrinDataRec", 904, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ns=" << c.ns << " " << c.field);
    const EdfDict table = MakeEDFDict(c.ns);
    ASSERT_EQ(table.size(), EDFHdrLayout.size());
    const EdfFieldLocation& loc = table.at(std::string(c.field));
    EXPECT_EQ(loc.offset, c.offset);
    EXPECT_EQ(loc.width, c.width);
    EXPECT_EQ(loc.ns, c.ns);
  }
}

// The widths of one signal's fields add up to 256, the same as the fixed part, so the end of the
// last field must be the header's whole size.
TEST(MakeEDFDict, HeaderOfNSignalsIs256TimesOnePlusN) {
  for (std::int64_t ns : {1, 2, 7, 64}) {
    const EdfDict table = MakeEDFDict(ns);
    const EdfFieldLocation& last = table.at("filler2");
    EXPECT_EQ(last.offset + last.width * ns, 256 * (1 + ns)) << ns;
  }
}

// A header of two signals whose fields hold the given texts.
std::string HeaderText(const EdfBuilder& b) {
  return std::string(AsText(b.Header()));
}

// The third signal is left blank to show that padding alone reads as an empty text or as zero, not
// as an error. The header's size is 256 * (1 + 3) = 1024.
TEST(FieldGetters, ReadStrippedValuesOfEachSignal) {
  EdfBuilder b;
  b.AddSignal({.label = "EEG Fpz-Cz", .phys_max = " 500 ", .dig_max = "2047"});
  b.AddSignal({.label = "Temp rectal", .phys_max = "-1.5e2", .dig_max = "+32767"});
  b.AddSignal({.label = "", .phys_max = "", .dig_max = ""});
  b.signals[1].samples_per_record = 3;
  // Taken after the last change to the builder, since the text is a copy and would miss later
  // ones.
  const std::string h = HeaderText(b);
  const EdfDict t = MakeEDFDict(3);

  EXPECT_EQ(getstringfield(t, "version", h).value(), "0");
  EXPECT_EQ(getstringfield(t, "PatID", h).value(), "X123 M 02-AUG-1951 X");
  EXPECT_EQ(getstringfield(t, "Sites", h).value(), "EEG Fpz-Cz");
  EXPECT_EQ(getstringfield(t, "Sites", h, 1).value(), "Temp rectal");
  EXPECT_EQ(getstringfield(t, "Sites", h, 2).value(), "");
  EXPECT_EQ(getintfield(t, "nrsignals", h).value(), 3);
  EXPECT_EQ(getintfield(t, "hdrsize", h).value(), 1024);
  EXPECT_EQ(getintfield(t, "nrinDataRec", h, 1).value(), 3);
  EXPECT_EQ(getfloatfield(t, "physMax", h).value(), 500.0);
  EXPECT_EQ(getfloatfield(t, "physMax", h, 1).value(), -150.0);
  EXPECT_EQ(getfloatfield(t, "digMax", h, 1).value(), 32767.0);
  EXPECT_EQ(getintfield(t, "digMax", h, 1).value(), 32767);
  // Empty numeric fields read as zero.
  EXPECT_EQ(getfloatfield(t, "physMax", h, 2).value(), 0.0);
  EXPECT_EQ(getintfield(t, "digMax", h, 2).value(), 0);
}

TEST(FieldGetters, NumbersThatAreNotNumbersNameFieldAndOffset) {
  struct Case {
    std::string text;
    bool is_int;
    bool is_float;
  };
  const Case cases[] = {
      {"42", true, true},    {"-1", true, true},      {"+7", true, true},    {"4.0", false, true},
      {"1e3", false, true},  {"abc", false, false},   {"1 2", false, false}, {"0x10", false, false},
      {"--1", false, false}, {"\xB5V", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EdfBuilder b;
    // The text under test goes into the second signal, so that the error has to work out the right
    // position: digMax starts at 512 for two signals, and 512 + 8 = 520. The message counts
    // signals from 1, the getter from 0.
    b.AddSignal().AddSignal({.dig_max = c.text});
    const std::string h = HeaderText(b);
    const EdfDict t = MakeEDFDict(2);
    auto i = getintfield(t, "digMax", h, 1);
    auto f = getfloatfield(t, "digMax", h, 1);
    // "4.0" and "1e3" are whole in value but are still refused as integers; only a sign and digits
    // pass.
    EXPECT_EQ(i.has_value(), c.is_int);
    EXPECT_EQ(f.has_value(), c.is_float);
    if (!i) {
      EXPECT_NE(i.error().message.find("'digMax'"), std::string::npos) << i.error().message;
      EXPECT_NE(i.error().message.find("signal 2"), std::string::npos) << i.error().message;
      EXPECT_NE(i.error().message.find("byte 520"), std::string::npos) << i.error().message;
    }
  }
}

// A lone byte E9 is read as Latin-1 and becomes C3 A9. Bytes that already form UTF-8 must stay as
// they are, or the micro sign would be encoded twice.
TEST(FieldGetters, TextIsUtf8WhateverTheBytes) {
  EdfBuilder b;
  b.patient = "P\xE9rez F 01-JAN-2000 Ren\xE9";  // Latin-1
  b.AddSignal({.unit = "\xC2\xB5V"});            // UTF-8 already
  const std::string h = HeaderText(b);
  const EdfDict t = MakeEDFDict(1);
  EXPECT_EQ(getstringfield(t, "PatID", h).value(), "P\xC3\xA9rez F 01-JAN-2000 Ren\xC3\xA9");
  EXPECT_EQ(getstringfield(t, "unit", h).value(), "\xC2\xB5V");
}

TEST(FieldGetters, FailInsteadOfReadingPastTheHeader) {
  EdfBuilder b;
  b.AddSignal();
  const std::string h = HeaderText(b);
  // The fixed part ends at byte 256, exactly where the first per-signal field begins.
  const std::string fixed_only = h.substr(0, 256);
  const EdfDict t = MakeEDFDict(1);
  EXPECT_FALSE(getstringfield(t, "Sites", fixed_only).has_value());
  // The field covers bytes 252 to 255. One byte short must be an error, not a number read from the
  // part that is left.
  EXPECT_FALSE(getintfield(t, "nrsignals", h.substr(0, 255)).has_value());
  // A signal the table was not built for, and a field the layout lacks.
  EXPECT_FALSE(getstringfield(t, "Sites", h, 1).has_value());
  EXPECT_FALSE(getstringfield(t, "Sites", h, -1).has_value());
  EXPECT_FALSE(getstringfield(t, "nosuchfield", h).has_value());
  auto e = getstringfield(t, "Sites", fixed_only);
  EXPECT_NE(e.error().message.find("byte 256"), std::string::npos) << e.error().message;
}

}  // namespace
}  // namespace corvane::edf
