// The stages of a pass called alone, over plain data: the channel plan from headers made in
// memory (no file is read), the difference and the padding of the assembled set, and the
// failure a reading stage returns.
#include "importer/stages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "raw/layout.h"
#include "support/edf_builder.h"
#include "support/fake_front_end.h"
#include "support/temp_dir.h"

namespace corvane::importer {
namespace {

// A header of `records` one-second records, one signal per label at `rate` samples a record.
// No file holds it: a stage that opened its file would fail.
Headers MadeHeaders(const std::vector<std::string>& labels, std::int64_t records, int rate = 256) {
  edf::EdfHeader h;
  h.record_count = records;
  h.record_duration = 1.0;
  for (const std::string& label : labels) {
    edf::EdfSignalHeader s;
    s.sites = label;
    // The spec names a site such as C3 while the signal is labelled "EEG C3-REF", so the parsed
    // site label is filled in beside the raw text, because there is no reader here to do it.
    s.label = edf::SiteLabel(label);
    s.samples_per_record = rate;
    h.signals.push_back(s);
  }
  Headers headers;
  // The one path stands as the picked file, the first file and the file of the EDF entry; the
  // refusal rows below look for it in the messages.
  headers.picked = {"nowhere/made.edf"};
  headers.first_file = "nowhere/made.edf";
  headers.info = UserInfo{};
  headers.edfs.push_back({"nowhere/made.edf", h});
  return headers;
}

// Parses specs that a row expects to be valid. A failure is recorded with its message and an empty
// list is returned, so the error is never dereferenced as a value; refused specs are tested by
// calling ParseChannels directly.
std::vector<sites::ChannelSpec> Specs(const std::vector<std::string>& texts) {
  auto specs = ParseChannels(texts);
  EXPECT_TRUE(specs) << specs.error().message;
  return specs ? *specs : std::vector<sites::ChannelSpec>{};
}

TEST(PlanChannelsTest, ChannelsWindowAndSplitFromTheHeaderAlone) {
  // The position in this list is the signal index the rows expect: C3 is 0, C4 is 1, A1 is 2. So
  // "C3-A1" must give signal 0 minus 2, and with no channels named the plan takes signal 0 alone.
  const std::vector<std::string> montage = {"EEG C3-REF", "EEG C4-REF", "EEG A1-REF",
                                            "EDF Annotations"};
  // Spans count samples at 256 per second, not seconds, so an hour is 921,600.
  constexpr std::size_t kHour = 3600 * 256;
  const struct {
    const char* name;
    std::vector<std::string> channels;
    std::int64_t records;
    ImportChoice choice;
    std::vector<std::size_t> signals, minus;  // per source; minus: 99 for none
    SampleSpan span;
    bool windowed;
    std::vector<SampleSpan> pieces;
  } cases[] = {
      {"taken signal", {}, 60, {}, {0}, {99}, {0, 60 * 256}, false, {}},
      {"derivation", {"C3-A1", "C4"}, 60, {}, {0, 1}, {2, 99}, {0, 60 * 256}, false, {}},
      {"window",
       {},
       60,
       {.start_s = 10, .duration_s = 20},
       {0},
       {99},
       {10 * 256, 20 * 256},
       true,
       {}},
      {"window cut at the end",
       {},
       60,
       {.start_s = 50, .duration_s = 20},
       {0},
       {99},
       {50 * 256, 10 * 256},
       true,
       {}},
      {"split of two hours",
       {},
       7200,
       {.split = true},
       {0},
       {99},
       {0, 2 * kHour},
       true,
       {{0, kMaxSamples}, {kMaxSamples, 2 * kHour - kMaxSamples}}},
  };
  // In "window cut at the end", 20 s asked from 50 s of a 60 s file leave 10 s: the span is 12,800
  // for 2,560 samples. In the split, the first piece is filled to kMaxSamples and the second holds
  // what remains of 1,843,200. The split row also expects `windowed`, though it gives no start or
  // duration.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeFrontEnd fe;
    ImportChoice choice = c.choice;
    choice.channels = c.channels;
    auto plan = PlanChannels(fe, MadeHeaders(montage, c.records), Specs(c.channels), choice,
                             /*on_form=*/false);
    ASSERT_TRUE(plan) << plan.error().message;
    // Stops the row on a wrong count, since the loop below indexes the plan's sources by the
    // expected ones.
    ASSERT_EQ(plan->sources.size(), c.signals.size());
    for (std::size_t i = 0; i < c.signals.size(); ++i) {
      EXPECT_EQ(plan->sources[i].signal, c.signals[i]);
      // 99 lies beyond the four signals of the montage, so it can't be mistaken for a real
      // reference signal.
      EXPECT_EQ(plan->sources[i].minus.value_or(99), c.minus[i]);
    }
    EXPECT_EQ(plan->span, c.span);
    EXPECT_EQ(plan->windowed, c.windowed);
    EXPECT_EQ(plan->pieces, c.pieces);
    // A plan that succeeds prints nothing through the front end, even when the window had to be
    // cut.
    EXPECT_TRUE(fe.printed.empty());
  }
}

// The same refusal is worded for where it is read: with `on_form` false the hint names
// command-line options, with it true the fields of the form. The kind and the message part stay
// the same for both.
TEST(PlanChannelsTest, RefusalsCarryKindMessageAndHint) {
  const struct {
    const char* name;
    std::vector<std::string> channels;
    std::int64_t records;
    ImportChoice choice;
    bool on_form;
    FailureKind kind;
    const char* message_part;
    const char* hint_part;  // "" for an empty hint
    bool printed;           // "size too big or too small" printed
  } cases[] = {
      {"two hours whole",
       {},
       7200,
       {},
       false,
       FailureKind::kSize,
       "2:00:00 long",
       "--start and --duration",
       true},
      {"two hours on the form",
       {},
       7200,
       {},
       true,
       FailureKind::kSize,
       "2:00:00 long",
       "Split into 90-minute recordings",
       true},
      {"start past the end",
       {},
       60,
       {.start_s = 120},
       false,
       FailureKind::kSize,
       "\"nowhere/made.edf\": ",
       "Give a --start before the end of the recording.",
       true},
      {"start past the end on the form",
       {},
       60,
       {.start_s = 120},
       true,
       FailureKind::kSize,
       "\"nowhere/made.edf\": ",
       "Set Start before the end of the recording.",
       true},
      {"no such site",
       {"Oz"},
       60,
       {},
       false,
       FailureKind::kChannel,
       "Signals of \"nowhere/made.edf\"",
       "Name the signals by their labels: Oz=LABEL",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeFrontEnd fe;
    ImportChoice choice = c.choice;
    choice.channels = c.channels;
    // A single signal is enough: 7,200 one-second records make the "2:00:00" of the message, and
    // "Oz" matches nothing in the list.
    auto plan = PlanChannels(fe, MadeHeaders({"EEG C3-REF"}, c.records), Specs(c.channels), choice,
                             c.on_form);
    // An assertion, not an expectation, because `plan.error()` may be read only when there is no
    // plan.
    ASSERT_FALSE(plan);
    const Failure& f = plan.error();
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_NE(f.message.find(c.message_part), std::string::npos) << f.message;
    EXPECT_NE(f.hint.find(c.hint_part), std::string::npos) << f.hint;
    // The hint stands apart: never a second line of the message.
    EXPECT_EQ(f.message.find(f.hint), std::string::npos) << f.message;
    EXPECT_EQ(f.hint.find('\n'), std::string::npos) << f.hint;
    // The whole list is compared, so a size refusal must print its line exactly once, and a
    // channel refusal must print nothing.
    EXPECT_EQ(fe.printed, c.printed ? std::vector<std::string>{"size too big or too small"}
                                    : std::vector<std::string>{});
  }
}

// One bad spec fails the whole call, even after a good one, and the message quotes the spec at
// fault rather than the first.
TEST(ParseChannelsTest, ABadSpecIsAChannelFailureWithTheFormAsHint) {
  auto specs = ParseChannels({"C3", "=EEG C3"});
  ASSERT_FALSE(specs);
  EXPECT_EQ(specs.error().kind, FailureKind::kChannel);
  EXPECT_EQ(specs.error().message, "channel \"=EEG C3\": the site name before '=' is empty.");
  EXPECT_EQ(specs.error().hint, "Give NAME, NAME=LABEL or NAME=LABEL - LABEL.");
}

// A signal's counts at the clock rate, with its gain.
struct Signal {
  std::vector<std::int16_t> samples;
  edf::EdfGain gain;
  // Sets only the scale and offset of the gain; its other fields keep their defaults. A physical
  // value is count * scale + offset, and most rows leave the offset at 0.
  Signal(std::vector<std::int16_t> s, double scale, double offset = 0) : samples(std::move(s)) {
    gain.scale = scale;
    gain.offset = offset;
  }
};

// With equal gains the counts are subtracted directly: 32000 - (-1000) = 33000 is clamped to 32767
// and counted. With unequal gains the result is in counts of a: 0 - 2 * (-20000) = 40000 is
// clamped likewise.
TEST(DifferenceTest, CountsOrPhysicalValuesClampedTo16Bits) {
  const struct {
    const char* name;
    Signal a, b;
    std::vector<std::int16_t> out;
    std::size_t clamped;
  } cases[] = {
      {"same gain", Signal({10, -5, 0}, 0.5), Signal({3, 5, 0}, 0.5), {7, -10, 0}, 0},
      {"same gain clamped",
       Signal({32000, -32000, 1}, 1),
       Signal({-1000, 1000, 2}, 1),
       {32767, -32768, -1},
       2},
      {"shorter b", Signal({1, 2, 3}, 1), Signal({1}, 1), {0}, 0},
      // b's counts at twice a's scale: 10 - 2 * 3 = 4 counts of a.
      {"other scale", Signal({10, 0}, 1), Signal({3, -20000}, 2), {4, 32767}, 1},
      // offsets: (10 * 1 + 5) - (10 * 1 + 0) = 5 counts of a.
      {"other offset", Signal({10}, 1, 5), Signal({10}, 1, 0), {5}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The channel holds the shorter signal's samples.
    std::vector<std::int16_t> out(std::min(c.a.samples.size(), c.b.samples.size()), 99);
    EXPECT_EQ(Difference(c.a.samples, c.a.gain, c.b.samples, c.b.gain, out), c.clamped);
    EXPECT_EQ(out, c.out);
  }
}

// Both limits are themselves inside the range and count nothing. The 64-bit extremes show that the
// comparison comes before the narrowing: INT64_MAX cut to its low 16 bits would be -1.
TEST(Clamp16Test, CountsOnlyWhatLiesOutside) {
  const struct {
    std::int64_t v;
    std::int16_t out;
    std::size_t clamped;
  } cases[] = {
      {0, 0, 0},           {32767, 32767, 0},     {-32768, -32768, 0},    {32768, 32767, 1},
      {-32769, -32768, 1}, {INT64_MAX, 32767, 1}, {INT64_MIN, -32768, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    // Starts at zero for each row, so the expected 0 or 1 is what this one call counted.
    std::size_t clamped = 0;
    EXPECT_EQ(Clamp16(c.v, &clamped), c.out);
    EXPECT_EQ(clamped, c.clamped);
  }
}

// The offset in counts is offset / scale, rounded to the nearest: 3 / 2 = 1.5 gives 2, 2.9 / 2 =
// 1.45 gives 1. A negative scale turns the sign. The "far" row comes to about 461 million, which a
// 32-bit integer holds but 16 bits do not, so there is no value.
TEST(FoldedOffsetTest, TheOffsetInCountsWhenItFitsIn16Bits) {
  const struct {
    const char* name;
    double scale, offset;
    std::optional<std::int32_t> counts;
  } cases[] = {
      {"none", 0.5, 0, 0},
      {"whole counts", 0.5, 100, 200},
      {"rounded", 2, 3, 2},
      {"rounded down", 2, 2.9, 1},
      {"negative", 0.25, -10, -40},
      {"top of 16 bits", 1, 32767, 32767},
      {"past the top", 1, 32767.5, std::nullopt},
      {"bottom of 16 bits", 1, -32768, -32768},
      {"past the bottom", 1, -32769, std::nullopt},
      {"far", 0.000381476, 175934, std::nullopt},
      {"negative scale", -0.5, 100, -200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edf::EdfGain gain;
    gain.scale = c.scale;
    gain.offset = c.offset;
    // Compares the optionals themselves, so an offset of 0 (a value) stays distinct from one that
    // doesn't fit (no value).
    EXPECT_EQ(FoldedOffset(gain), c.counts);
  }
}

// Reaching a limit is not clamping: 32000 + 767 = 32767 is exact, while 32767 + 767 = 33534 is
// clamped, so "up" counts 1. In "down", -33000 and -33768 both become -32768, which counts 2.
TEST(FoldOffsetTest, AddsAndClampsTo16Bits) {
  const struct {
    const char* name;
    std::vector<std::int16_t> in;
    std::int32_t offset;
    std::vector<std::int16_t> out;
    std::size_t clamped;
  } cases[] = {
      {"none", {1, -1, 32767}, 0, {1, -1, 32767}, 0},
      {"up", {0, -32768, 32000, 32767}, 767, {767, -32001, 32767, 32767}, 1},
      {"down", {0, -32000, -32768, 5}, -1000, {-1000, -32768, -32768, -995}, 2},
      {"empty", {}, 5, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int16_t> out(c.in.size(), 99);
    EXPECT_EQ(FoldOffset(c.in, c.offset, out), c.clamped);
    EXPECT_EQ(out, c.out);
  }
}

// Padding adds a label and a scale but no length, so after it the labels may outnumber the lengths
// by one: three channels end with 3 lengths and 4 labels and scales. Code that walks the labels
// must not index the lengths with them.
TEST(PadToEvenTest, AnOddCountGetsASilentChannel) {
  for (std::size_t count : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(count);
    ChannelSet set;
    for (std::size_t i = 0; i < count; ++i) {
      set.lengths.push_back(3);
      set.labels.push_back("C" + std::to_string(i));
      set.scales.push_back(0.5);
    }
    PadToEven(set);
    const bool odd = count % 2 == 1;
    EXPECT_EQ(set.padded, odd);
    EXPECT_EQ(set.lengths.size(), count);  // the silent channel has no samples of its own
    ASSERT_EQ(set.labels.size(), count + (odd ? 1 : 0));
    ASSERT_EQ(set.scales.size(), set.labels.size());
    if (odd) {
      EXPECT_EQ(set.labels.back(), "");
      EXPECT_EQ(set.scales.back(), raw::DUMMYSCALEFACTOR);
    }
  }
}

// The channel count is refused at 0 and at 5, each with its number in the printed line. The "no
// channel" row also has no samples, yet expects the structure failure, so that check takes
// precedence over the length.
TEST(PiecesOfTest, StructureAndLengthChecks) {
  const struct {
    const char* name;
    std::size_t channels, length;
    std::vector<SampleSpan> pieces;
    std::optional<FailureKind> refused;
    const char* printed;
  } cases[] = {
      {"one channel", 1, 10, {}, std::nullopt, nullptr},
      {"no channel", 0, 0, {}, FailureKind::kWrongStructure, "wrong structure 0"},
      {"five channels", 5, 10, {}, FailureKind::kWrongStructure, "wrong structure 5"},
      {"empty", 1, 0, {}, FailureKind::kSize, "size too big or too small"},
      {"split pieces kept", 2, 10, {{0, 6}, {6, 4}}, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeFrontEnd fe;
    ChannelSet set;
    // Only the lengths are filled in; the number of entries gives the channel count.
    set.lengths.assign(c.channels, c.length);
    auto got = PiecesOf(fe, set, c.pieces);
    if (c.refused) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), Failure{*c.refused});  // worded by the front end
      // `printed` is null in the rows that succeed, and a string can't be made from null, so it is
      // read only in this branch.
      EXPECT_EQ(fe.printed, std::vector<std::string>{c.printed});
    } else {
      ASSERT_TRUE(got);
      // No planned pieces means one piece over the whole length, here {0, 10}; pieces already
      // planned come back unchanged.
      const std::vector<SampleSpan> whole = {{0, c.length}};
      EXPECT_EQ(*got, c.pieces.empty() ? whole : c.pieces);
    }
  }
}

// The channels of a file read in blocks of any size, those of each block asked for as the one
// before ends, join to the channels read in one block: a resampled signal keeps its state from
// block to block, and a difference is taken (and its clamped samples counted) block by block.
TEST(ChannelReaderTest, BlocksOfAnySizeJoinToTheWholeChannels) {
  testing::TempDir dir;
  testing::EdfBuilder b;
  b.records = 30;
  for (const char* label : {"EEG C3", "EEG A1"}) {
    std::vector<std::int16_t> v(static_cast<std::size_t>(500 * b.records));
    // The values sweep from -20000 to 20000, and A1 is the negative of C3. Their difference is
    // twice C3, up to 40000 either way, so some samples must clamp. Both signals have the same
    // gain, and 500 samples a record have to be resampled to 256 per second.
    for (std::size_t i = 0; i < v.size(); ++i)
      v[i] = static_cast<std::int16_t>((static_cast<int>((i * 7919) % 40001) - 20000) *
                                       (label[4] == 'C' ? 1 : -1));
    b.AddSignal({.label = label,
                 .phys_min = "-500",
                 .phys_max = "500",
                 .dig_min = "-32767",
                 .dig_max = "32767",
                 .samples_per_record = 500,
                 .samples = v});
  }
  const auto file = b.Write(dir.path() / "a.edf");
  // Reads the channels C3-A1 and C3 of the window from 3 s on, `block` samples at a time.
  const auto read = [&](std::size_t block, std::vector<std::size_t>* clamped) {
    // Each call opens the file afresh, with its own headers, plan and reader, so no resampling
    // state or clamped count carries over from one block size to the next.
    testing::FakeFrontEnd fe;
    auto headers = ReadHeaders(fe, {file});
    EXPECT_TRUE(headers);
    auto specs = ParseChannels({"C3-A1", "C3"});
    EXPECT_TRUE(specs);
    auto plan = PlanChannels(fe, *headers, *specs, {.start_s = 3}, false);
    EXPECT_TRUE(plan);
    auto signals = SignalStream::Open(fe, *headers, *plan);
    EXPECT_TRUE(signals);
    ChannelReader reader(*std::move(signals), plan->sources);
    std::vector<std::vector<std::int16_t>> whole(2), got;
    // Blocks are asked for in ascending order without gaps. The end may pass the channel's length:
    // with blocks of 4097, the second asks up to 8194 of 6912 samples and brings the remaining
    // 2815. Both channels have the same length, so the first one's bounds the loop.
    for (std::size_t at = 0; at < reader.lengths()[0]; at += block) {
      EXPECT_TRUE(reader.Read(at, at + block, &got));
      for (std::size_t c = 0; c < 2; ++c)
        whole[c].insert(whole[c].end(), got[c].begin(), got[c].end());
    }
    *clamped = reader.clamped();
    return whole;
  };
  std::vector<std::size_t> clamped_once;
  // A block of 1,048,576 samples exceeds the 6,912 of the window, so a single read gives the
  // reference result.
  const auto once = read(std::size_t{1} << 20, &clamped_once);
  // The file lasts 30 s and the window starts at 3 s, leaving 27 s at 256 per second. This also
  // ensures that the comparisons below are not between empty channels.
  ASSERT_EQ(once[0].size(), 27u * 256);
  ASSERT_EQ(once[1].size(), 27u * 256);
  EXPECT_GT(clamped_once[0], 0u);  // C3 minus its opposite leaves the 16-bit range at times
  // The sizes cover a block of one sample, an exact divisor (256 gives 27 full blocks), and uneven
  // ones: 255 needs 28 reads, the last of only 27 samples.
  for (const std::size_t block :
       {std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{4097}}) {
    SCOPED_TRACE(block);
    std::vector<std::size_t> clamped;
    EXPECT_EQ(read(block, &clamped), once);
    // Totals must match as well as samples: a clamped sample counted twice or missed at a block
    // boundary would show only here.
    EXPECT_EQ(clamped, clamped_once);
  }
}

TEST(ReadHeadersTest, AnUnreadableFileIsAFailureWithItsCauseAndWhatToDo) {
  testing::TempDir dir;
  // Only the path is formed; nothing is written there, so opening it must fail.
  const std::filesystem::path missing = dir.path() / "missing.edf";
  testing::FakeFrontEnd fe;
  auto got = ReadHeaders(fe, {missing});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, FailureKind::kUnreadable);
  EXPECT_EQ(got.error().message, Quoted(missing) + ": there is no such file.");
  EXPECT_EQ(got.error().hint,
            "Check the name and the folder (a typing error, or a file that was moved or renamed), "
            "then convert again.");
}

// For an unresolved channel, the text after the last line break becomes the hint and the earlier
// lines stay in the message, so "list" is kept there. With no line break the hint is empty. An
// unreadable start keeps its whole text and takes the fixed advice as its hint.
TEST(ReadFailureTest, ReaderErrorsByKind) {
  const struct {
    const char* name;
    Error error;
    Failure want;
  } cases[] = {
      {"unresolved channel",
       {sites::kUnresolvedChannel, "channel \"Oz\": none\nlist\nName it."},
       {FailureKind::kChannel, "channel \"Oz\": none\nlist", "Name it."}},
      {"unresolved on one line",
       {sites::kUnresolvedChannel, "channel \"Oz\": none"},
       {FailureKind::kChannel, "channel \"Oz\": none", ""}},
      {"start",
       {edf::kStartUnreadable, "a.edf: 'StartDate' at byte 168"},
       {FailureKind::kStartDate, "a.edf: 'StartDate' at byte 168", kStartAdvice}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadFailure({}, c.error), c.want);
  }
}

}  // namespace
}  // namespace corvane::importer
