// Exports read by EDFlib, an independent EDF+ implementation: every export opens without
// complaint as EDF+C, with our signals, the same digital samples, the header's subfields and
// the annotations.
#include <edflib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exporter/edf_export.h"
#include "raw/recording.h"
#include "raw/writer.h"
#include "support/temp_dir.h"
#include "util/calendar.h"

namespace corvane::exporter {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Sends made-up counts through the whole export and has EDFlib read the outcome. Export writes a
// Case as a RAW file, reads it back, plans and encodes the EDF+ file and stores it in the
// fixture's temporary folder, handing back the path and the plan. The test compares what EDFlib
// reports with the plan's signals, with the Case's own counts and with annotations worked out from
// the comment and the length. EDFlib's handle has to stay open until the samples and annotations
// of a case have been read.
struct Case {
  std::string name;
  std::uint16_t rate;
  std::vector<std::vector<std::int16_t>> channels;  // counts
  std::vector<double> scales;
  std::vector<std::string> sites;
  std::string comment;
};

// The sum is made in int, so it cannot overflow before the test against 32767, past which the ramp
// starts again at -32768. Ramp(300, 4099, -32768) reaches 28717 after 15 steps and then wraps, so
// every 16th count is -32768. Only the upper end wraps: a negative step must stay in range over
// all n counts.
std::vector<std::int16_t> Ramp(std::size_t n, int step, int first) {
  std::vector<std::int16_t> v(n);
  int x = first;
  for (auto& s : v) {
    s = static_cast<std::int16_t>(x);
    x = x + step > 32767 ? -32768 : x + step;
  }
  return v;
}

class EdflibExportTest : public ::testing::Test {
 protected:
  // Writes `c` as a RAW recording, exports it, and returns the EDF+ file and what was exported.
  fs::path Export(const Case& c, EdfExport* plan) {
    std::vector<raw::ChannelSamples> data;
    for (const auto& ch : c.channels) data.push_back({.samples = ch});
    const raw::ClientRecord client{"C0042",
                                   "Ann Smith",
                                   *DayNumber(1951, 8, 2),
                                   "F",
                                   *DayNumber(2015, 9, 16),
                                   20 * 3600 + 35 * 60 + 7};
    const fs::path raw_path = dir_ / (c.name + ".raw");
    auto written =
        raw::WriteRecording(raw_path, c.rate, data, c.comment, c.sites, c.scales, client);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function
    // returns a path.
    EXPECT_TRUE(written) << written.error().message;
    auto file = RandomAccessFile::Open(raw_path);
    EXPECT_TRUE(file);
    auto rec = raw::ReadRecording(*file);
    EXPECT_TRUE(rec) << rec.error().message;
    auto got = PlanEdfExport(*rec);
    EXPECT_TRUE(got) << got.error().message;
    auto bytes = edf::EncodeEdfPlus(got->file);
    EXPECT_TRUE(bytes) << bytes.error().message;
    const fs::path out = dir_ / (c.name + ".edf");
    testing::WriteFile(out, *bytes);
    *plan = *got;
    return out;
  }

  TempDir dir_;
};

TEST_F(EdflibExportTest, OpensAsEdfPlusWithTheSameDigitalSamples) {
  // The lengths decide the padding and the end annotation: 1000 counts at 256 fill 4 records with
  // 24 zeros at the end, 512 fill exactly 2, and 300 at 128 fill 3 with 84 zeros.
  const Case cases[] = {
      {"two channels, partial last second",
       256,
       {Ramp(1000, 97, -20000), Ramp(1000, -13, 500)},
       {0.06904, 0.5},
       {"C3", "C4"},
       "09/16/2015 20:35:07"},
      {"one imported channel and its padding",
       256,
       {Ramp(512, 1, 0), std::vector<std::int16_t>(512)},
       {0.25, 0.06904},
       {"Fpz-Cz", ""},
       ""},
      {"four channels at 128, with -32768",
       128,
       {Ramp(300, 4099, -32768), Ramp(300, 1, 7), Ramp(300, 2, 9), Ramp(300, 3, 11)},
       {0.25, 0.5, 1.0, 0.06904},
       {"P3-A1", "", "P4-A2", "A very long site label"},
       "eyes closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdfExport plan;
    const fs::path path = Export(c, &plan);
    edf_hdr_struct hdr{};
    // EDFlib lists annotations only if asked to when the file is opened. When opening fails, it
    // leaves the error number in filetype.
    ASSERT_EQ(edfopen_file_readonly(path.string().c_str(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS), 0)
        << "EDFlib error " << hdr.filetype;
    EXPECT_EQ(hdr.filetype, EDFLIB_FILETYPE_EDFPLUS);
    // EDFlib does not count the annotation signal in edfsignals, and the plan does not list it
    // among its signals either.
    ASSERT_EQ(hdr.edfsignals, static_cast<int>(plan.file.signals.size()));
    EXPECT_EQ(std::string(hdr.patientcode), "C0042");
    // EDFlib spells out the subfields: F becomes Female, and the underscore in the name becomes a
    // space again.
    EXPECT_EQ(std::string(hdr.gender), "Female");
    EXPECT_EQ(std::string(hdr.birthdate), "02 aug 1951");
    EXPECT_EQ(std::string(hdr.patient_name), "Ann Smith");
    EXPECT_EQ(std::tie(hdr.startdate_year, hdr.startdate_month, hdr.startdate_day),
              std::make_tuple(2015, 9, 16));
    EXPECT_EQ(std::tie(hdr.starttime_hour, hdr.starttime_minute, hdr.starttime_second),
              std::make_tuple(20, 35, 7));
    EXPECT_EQ(std::string(hdr.equipment), "corvane");
    for (int s = 0; s < hdr.edfsignals; ++s) {
      SCOPED_TRACE(s);
      const edf::EdfOutSignal& want = plan.file.signals[static_cast<std::size_t>(s)];
      std::string label = hdr.signalparam[s].label;
      label.erase(label.find_last_not_of(' ') + 1);  // EDFlib keeps the field's padding
      EXPECT_EQ(label, want.label);
      EXPECT_EQ(hdr.signalparam[s].smp_in_datarecord, c.rate);
      const auto n = static_cast<int>(hdr.signalparam[s].smp_in_file);
      // The file holds whole records of one second, so the count per signal is a multiple of the
      // rate.
      ASSERT_EQ(n % c.rate, 0);
      std::vector<int> got(static_cast<std::size_t>(n));
      ASSERT_EQ(edfread_digital_samples(hdr.handle, s, n, got.data()), n);
      for (std::size_t i = 0; i < got.size(); ++i) {
        const int expected = i < want.samples.size() ? want.samples[i] : 0;
        ASSERT_EQ(got[i], expected) << "sample " << i;
      }
      // The exported samples are the recording's counts, -32768 aside.
      const std::vector<std::int16_t>& counts = c.channels[static_cast<std::size_t>(s)];
      for (std::size_t i = 0; i < counts.size(); ++i)
        ASSERT_EQ(want.samples[i], counts[i] == -32768 ? -32767 : counts[i]);
    }
    std::vector<std::string> texts;
    std::vector<long long> onsets;
    for (long long i = 0; i < hdr.annotations_in_file; ++i) {
      edf_annotation_struct a{};
      ASSERT_EQ(edf_get_annotation(hdr.handle, static_cast<int>(i), &a), 0);
      texts.emplace_back(a.annotation);
      onsets.push_back(a.onset);
    }
    std::vector<std::string> want_texts;
    std::vector<long long> want_onsets;
    if (!c.comment.empty()) {
      want_texts.push_back(c.comment);
      want_onsets.push_back(0);
    }
    // Only a partial last second gets the end annotation; it comes after the comment, which is at
    // zero.
    if (c.channels[0].size() % c.rate != 0) {
      want_texts.push_back("recording ends");
      // EDFlib gives onsets in units of 100 nanoseconds. Multiplying before dividing keeps the
      // fraction: 1000 counts at 256 are 3.90625 seconds, or 39062500 units.
      want_onsets.push_back(static_cast<long long>(c.channels[0].size()) * EDFLIB_TIME_DIMENSION /
                            c.rate);
    }
    EXPECT_EQ(texts, want_texts);
    EXPECT_EQ(onsets, want_onsets);
    // The file is closed before the next case, as EDFlib keeps its own list of open files.
    EXPECT_EQ(edfclose_file(hdr.handle), 0);
  }
}

}  // namespace
}  // namespace corvane::exporter
