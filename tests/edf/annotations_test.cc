// Counting EDF+ annotations: the texts of the time-stamped annotation lists, never the empty
// text of a record's time-keeping list nor the NUL padding after the last list.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "edf/edf_annotations.h"
#include "edf/edf_reader.h"
#include "support/edf_builder.h"
#include "support/temp_dir.h"

namespace corvane::edf {
namespace {

using namespace std::string_view_literals;

TEST(AnnotationsTest, CountsTheTextsOfEachList) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::size_t want;
  };
  const Case cases[] = {
      {"nothing", ""sv, 0},
      {"padding only", "\0\0\0\0"sv, 0},
      {"time keeping only", "+0\x14\x14\0\0\0"sv, 0},
      {"one text",
       "+0\x14\x14\0+1.5\x14"
       "eyes open\x14\0\0"sv,
       1},
      {"duration and two texts",
       "+0\x14\x14\0+2\x15"
       "0.5\x14"
       "blink\x14"
       "move\x14\0"sv,
       2},
      {"empty texts between",
       "+3\x14\x14"
       "a\x14\x14\0"sv,
       1},
      {"cut at the record's end",
       "+0\x14\x14\0+4\x14"
       "half"sv,
       1},
      {"onset without any text end", "+5"sv, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CountAnnotationTexts(c.bytes), c.want) << c.name;
}

TEST(AnnotationsTest, CountsOverEveryRecordAndNoneWithoutTheSignal) {
  testing::TempDir dir;
  testing::EdfBuilder b;
  b.records = 3;
  b.AddSignal();
  EXPECT_EQ(CountAnnotations(b.Write(dir / "plain.edf")), 0u);

  testing::EdfSignalSpec notes;
  notes.label = "EDF Annotations";
  notes.samples_per_record = 8;
  // Each record: "+N\x14\x14\0" then one text, NUL-padded to 16 bytes.
  for (int r = 0; r < 3; ++r) {
    std::string text = "+" + std::to_string(r) + "\x14\x14" + std::string(1, '\0') + "+" +
                       std::to_string(r) + "\x14x\x14";
    text.resize(16, '\0');
    for (std::size_t i = 0; i < 16; i += 2)
      notes.samples.push_back(static_cast<std::int16_t>(
          static_cast<std::uint8_t>(text[i]) | static_cast<std::uint8_t>(text[i + 1]) << 8));
  }
  b.AddSignal(notes);
  EXPECT_EQ(CountAnnotations(b.Write(dir / "notes.edf")), 3u);

  testing::WriteFile(dir / "text.txt", std::string(300, 'x'));
  EXPECT_EQ(CountAnnotations(dir / "text.txt"), 0u);  // not EDF: nothing to count
  EXPECT_FALSE(CountAnnotations(dir / "missing.edf"));
}

}  // namespace
}  // namespace corvane::edf
