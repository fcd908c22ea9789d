// Real EDF files written by other people's software: each reads, or is recognised as not EDF,
// or fails with a message that names it. Skipped when the folder of samples is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "edf/compat.h"
#include "edf/edf_reader.h"

namespace corvane::edf {
namespace {

namespace fs = std::filesystem;

// Runs GetDataFromEDF over a folder of sample recordings and checks the outcome in two ways. One
// test visits the .edf and .bdf files there and holds the decoded samples against the header that
// ReadEDFHeader gives for the same path; the other pins dates, rates and the sign of the scale for
// chosen files. SamplesDir takes the folder from CORVANE_EDF_SAMPLES in the environment before the
// compiled-in path. Both tests skip when SampleFiles comes back empty.
fs::path SamplesDir() {
  if (const char* env = std::getenv("CORVANE_EDF_SAMPLES")) return env;
  return CORVANE_EDF_SAMPLES;
}

std::vector<fs::path> SampleFiles() {
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error code a missing folder gives an empty range instead of an exception, so the
  // tests skip.
  for (const auto& e : fs::directory_iterator(SamplesDir(), ec)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".edf" || ext == ".bdf" || ext == ".EDF" || ext == ".BDF") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(SharedEdfSamples, EveryFileReadsOrFailsClearly) {
  const std::vector<fs::path> files = SampleFiles();
  if (files.empty()) GTEST_SKIP() << "no EDF samples in " << SamplesDir();
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto got = GetDataFromEDF(path);
    if (!got) {
      EXPECT_NE(got.error().message.find(path.string()), std::string::npos) << got.error().message;
      continue;
    }
    const bool is_bdf = path.extension() == ".bdf" || path.extension() == ".BDF";
    // The outer result tells of failure, the inner optional whether the file is EDF at all: a .bdf
    // that reads without error must come back empty.
    EXPECT_EQ(got->has_value(), !is_bdf);
    if (!*got) continue;
    const EdfData& d = **got;
    auto header = ReadEDFHeader(path);
    ASSERT_TRUE(header && *header);
    const EdfHeader& h = **header;
    ASSERT_EQ(d.labels.size(), h.signals.size());
    if (h.signals.empty()) continue;
    ASSERT_EQ(d.samples.size(), 1u);
    ASSERT_EQ(d.scales.size(), 1u);
    // A header may give a negative record count, as EDF does with -1 for unknown; that counts as
    // no records. 10 records of 256 samples must give 2560.
    EXPECT_EQ(static_cast<std::int64_t>(d.samples[0].size()),
              std::max<std::int64_t>(h.record_count, 0) * d.samples_per_record);
    EXPECT_FALSE(IsAnnotationSignal(h.signals[d.signal_index].sites));
  }
}

TEST(SharedEdfSamples, NotableFiles) {
  struct Case {
    std::string file;
    std::string bsex, bdate, startdate, starttime;
    double rate;  // samples per record / record duration
    bool negative_scale;
  };
  const Case cases[] = {
      {"00009578_s002_t001.edf", "M", "01/01/1987", "02/28/2013", "16:03:12", 250, false},
      {"00009578_s006_t001.edf", "M", "01/01/1987", "03/02/2013", "10:11:17", 256, false},
      // Free text of three words: the rule takes the second as the sex, as written.
      {"test_legacy.edf", "patient", "", "04/04/2011", "12:57:02", 200, false},
      {"test_subsecond.edf", "", "", "01/24/2020", "04:05:56", 128, true},
      {"mne_test_edf_stim_channel.edf", "", "12/30/1899", "06/02/2015", "10:41:57", 0, false},
      {"mne_test_uneven_samp.edf", "", "", "07/13/2000", "12:05:48", 0, false},
  };
  if (SampleFiles().empty()) GTEST_SKIP() << "no EDF samples in " << SamplesDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = SamplesDir() / c.file;
    // A folder that holds only some of these files still passes.
    if (!fs::exists(path)) continue;
    auto got = GetDataFromEDF(path);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    ASSERT_TRUE(got->has_value());
    const EdfData& d = **got;
    EXPECT_EQ(d.info.startdate, c.startdate);
    EXPECT_EQ(d.info.starttime, c.starttime);
    // The other rows' sex and birth date are not compared, so an empty text there asserts nothing.
    if (c.file.starts_with("0000") || c.file == "test_legacy.edf") {
      EXPECT_EQ(d.info.bsex, c.bsex);
      EXPECT_EQ(d.info.bdate, c.bdate);
    }
    if (c.file == "mne_test_edf_stim_channel.edf") {
      EXPECT_EQ(d.info.bdate, c.bdate);
      // 9.59375 is 307/32, exact in binary, so plain equality holds.
      EXPECT_EQ(d.record_duration, 9.59375);
    }
    if (c.rate > 0) {
      ASSERT_TRUE(d.record_duration.has_value());
      EXPECT_DOUBLE_EQ(static_cast<double>(d.samples_per_record) / *d.record_duration, c.rate);
    }
    EXPECT_EQ(d.scales[0] < 0, c.negative_scale);
  }
}

}  // namespace
}  // namespace corvane::edf
