// Our reader against EDFlib, an independent EDF implementation: files EDFlib writes read back to
// exactly their digital samples, and on the shared real files both readers agree on the taken
// signal's samples.
#include <edflib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "edf/compat.h"
#include "edf/edf_reader.h"
#include "examples/sample_edf.h"
#include "support/temp_dir.h"

namespace corvane::edf {
namespace {

namespace fs = std::filesystem;

// What a case sets for one signal. There is no physical minimum, because WriteWithEdflib always
// writes the negated maximum.
struct EdflibSignal {
  std::string label;
  int samples_per_record;
  double phys_max;
  int dig_min;
  int dig_max;
};

// Writes `records` records of `signals` with EDFlib and returns each signal's samples.
std::vector<std::vector<std::int16_t>> WriteWithEdflib(const fs::path& path, int filetype,
                                                       const std::vector<EdflibSignal>& signals,
                                                       int records, int record_duration_10us) {
  const int h =
      edfopen_file_writeonly(path.string().c_str(), filetype, static_cast<int>(signals.size()));
  // EXPECT and an early return, because gtest's ASSERT macros work only in functions that return
  // void. The empty result then fails the caller's check on the number of signals.
  EXPECT_GE(h, 0) << "EDFlib cannot create " << path;
  if (h < 0) return {};
  // The unit is 10 µs, so 100000 is one second, EDFlib's default, and needs no call.
  if (record_duration_10us != 100000) {
    EXPECT_EQ(edf_set_datarecord_duration(h, record_duration_10us), 0);
  }
  for (int s = 0; s < static_cast<int>(signals.size()); ++s) {
    const EdflibSignal& sig = signals[static_cast<std::size_t>(s)];
    // EDFlib treats this value as samples per data record, not per second: 128 with half-second
    // records is a signal at 256 Hz.
    EXPECT_EQ(edf_set_samplefrequency(h, s, sig.samples_per_record), 0);
    EXPECT_EQ(edf_set_physical_maximum(h, s, sig.phys_max), 0);
    EXPECT_EQ(edf_set_physical_minimum(h, s, -sig.phys_max), 0);
    EXPECT_EQ(edf_set_digital_maximum(h, s, sig.dig_max), 0);
    EXPECT_EQ(edf_set_digital_minimum(h, s, sig.dig_min), 0);
    EXPECT_EQ(edf_set_label(h, s, sig.label.c_str()), 0);
    EXPECT_EQ(edf_set_physical_dimension(h, s, "uV"), 0);
  }
  EXPECT_EQ(edf_set_startdatetime(h, 2015, 9, 16, 20, 35, 0), 0);
  EXPECT_EQ(edf_set_patientname(h, "Haagse Harry"), 0);
  EXPECT_EQ(edf_set_patientcode(h, "MCH-0234567"), 0);
  // In EDFlib 0 means female, which is why the reader is expected to give "F".
  EXPECT_EQ(edf_set_gender(h, 0), 0);
  EXPECT_EQ(edf_set_birthdate(h, 1951, 8, 2), 0);

  std::vector<std::vector<std::int16_t>> written(signals.size());
  // A fixed seed gives the same samples on each run, so a failure can be repeated. The
  // multiplication below wraps at 32 bits, which is well defined for unsigned values.
  std::uint32_t seed = 12345;
  for (int r = 0; r < records; ++r) {
    for (std::size_t s = 0; s < signals.size(); ++s) {
      std::vector<short> buf(static_cast<std::size_t>(signals[s].samples_per_record));
      for (short& v : buf) {
        seed = seed * 1664525u + 1013904223u;
        const int span = signals[s].dig_max - signals[s].dig_min + 1;
        // The shift drops the low bits, which repeat soonest in a generator of this kind. The
        // remainder runs from 0 to span - 1, so samples stay in the digital range: for the full
        // range, -32768 + 65535 = 32767 at most.
        v = static_cast<short>(signals[s].dig_min + static_cast<int>((seed >> 8) % span));
      }
      // The first two samples are forced to the ends of the range, so both extremes are tested
      // whatever the generator gives.
      if (r == 0 && !buf.empty()) buf[0] = static_cast<short>(signals[s].dig_min);
      if (r == 0 && buf.size() > 1) buf[1] = static_cast<short>(signals[s].dig_max);
      // EDFlib expects one record's samples for each signal in turn, in signal order, so the
      // record loop must stay outside the signal loop.
      EXPECT_EQ(edfwrite_digital_short_samples(h, buf.data()), 0);
      written[s].insert(written[s].end(), buf.begin(), buf.end());
    }
  }
  // EDFlib completes the file when closing it, so this has to come before any reading back.
  EXPECT_EQ(edfclose_file(h), 0);
  return written;
}

TEST(EdflibWritten, ReadBackToExactlyTheDigitalSamples) {
  struct Case {
    std::string name;
    int filetype;
    std::vector<EdflibSignal> signals;
    int records;
    int duration_10us;  // EDFlib's unit: 100000 is one second
    // The rate of the first signal, the one the reader takes: its samples per record divided by
    // the record's length, as in 128 / 0.5 = 256.
    double rate;
  };
  const Case cases[] = {
      {"EDF+ one signal at 256 Hz",
       EDFLIB_FILETYPE_EDFPLUS,
       {{"EEG Fpz-Cz", 256, 500, -2048, 2047}},
       30,
       100000,
       256},
      {"EDF+ three signals, mixed rates",
       EDFLIB_FILETYPE_EDFPLUS,
       {{"EEG C3-A2", 256, 200, -32768, 32767},
        {"EEG C4-A1", 128, 200, -32768, 32767},
        {"ECG", 512, 5000, -32768, 32767}},
       20,
       100000,
       256},
      {"EDF+ half-second records",
       EDFLIB_FILETYPE_EDFPLUS,
       {{"EEG O1", 128, 100, -1000, 1000}, {"EEG O2", 128, 100, -1000, 1000}},
       40,
       50000,
       256},
      {"EDF+ at 500 Hz with a slow signal",
       EDFLIB_FILETYPE_EDFPLUS,
       {{"EEG Pz", 500, 3276.7, -32768, 32767}, {"Resp", 25, 10, -100, 100}},
       12,
       100000,
       500},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "edflib.edf";
    const auto written = WriteWithEdflib(path, c.filetype, c.signals, c.records, c.duration_10us);
    ASSERT_EQ(written.size(), c.signals.size());

    auto got = GetDataFromEDF(path);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    // The result has two layers: the outer one fails with an error, and the inner one is empty for
    // a file that is not EDF. Both must hold a value before the double dereference below.
    ASSERT_TRUE(got->has_value());
    const EdfData& d = **got;
    EXPECT_EQ(d.signal_index, 0u);
    ASSERT_EQ(d.samples.size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure does not print thousands of samples. The size
    // check that follows tells whether the length is what differs.
    EXPECT_TRUE(d.samples[0] == written[0]);
    EXPECT_EQ(d.samples[0].size(), written[0].size());
    // In the first case 500 / 2047 = 0.24426 is expected, not the full-range gain 1000 / 4095 =
    // 0.24420. The tolerance of 1e-6 is narrow enough to tell them apart.
    ASSERT_EQ(d.scales.size(), 1u);
    // EDFlib rounds the physical maximum to fit its 8 characters.
    EXPECT_NEAR(d.scales[0], c.signals[0].phys_max / c.signals[0].dig_max, 1e-6);
    ASSERT_TRUE(d.record_duration.has_value());
    EXPECT_DOUBLE_EQ(d.samples_per_record / *d.record_duration, c.rate);

    // EDF+ adds an "EDF Annotations" signal after the others.
    const std::size_t annotations = c.filetype == EDFLIB_FILETYPE_EDFPLUS ? 1 : 0;
    ASSERT_EQ(d.labels.size(), c.signals.size() + annotations);
    if (annotations) {
      // The label is the field's text without its leading "EDF ".
      EXPECT_EQ(d.labels.back(), "Annotations");
    }
    EXPECT_EQ(d.info.startdate, "09/16/2015");
    EXPECT_EQ(d.info.starttime, "20:35:00");
    if (c.filetype == EDFLIB_FILETYPE_EDFPLUS) {
      EXPECT_EQ(d.info.bsex, "F");
      EXPECT_EQ(d.info.bdate, "08/02/1951");
    }
  }
}

// A real 24-bit file, its limits being those of a signed 24-bit number. The reader must report it
// as not EDF, an empty inner value, and not as an error.
TEST(EdflibWritten, BdfIsNotEdf) {
  testing::TempDir dir;
  const fs::path path = dir / "edflib.bdf";
  const int h = edfopen_file_writeonly(path.string().c_str(), EDFLIB_FILETYPE_BDFPLUS, 1);
  ASSERT_GE(h, 0);
  edf_set_samplefrequency(h, 0, 256);
  edf_set_physical_maximum(h, 0, 100);
  edf_set_physical_minimum(h, 0, -100);
  edf_set_digital_maximum(h, 0, 8388607);
  edf_set_digital_minimum(h, 0, -8388608);
  std::vector<int> buf(256, 7);
  ASSERT_EQ(edfwrite_digital_samples(h, buf.data()), 0);
  ASSERT_EQ(edfclose_file(h), 0);
  auto got = GetDataFromEDF(path);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_FALSE(got->has_value());
}

// EDFlib's reading of a file: the first ordinary signal's digital samples and range.
struct EdflibRead {
  std::vector<int> samples;
  int dig_min = 0, dig_max = 0;
  int samples_per_record = 0;
};
std::optional<EdflibRead> ReadWithEdflib(const fs::path& path) {
  // Kept on the heap because the struct is large: it holds parameters for the greatest number of
  // signals EDFlib supports.
  auto hdr = std::make_unique<edf_hdr_struct>();
  if (edfopen_file_readonly(path.string().c_str(), hdr.get(), EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0)
    return std::nullopt;
  EdflibRead out;
  // EDFlib leaves annotation signals out of this count, so index 0 is the first ordinary signal.
  // In a file without one, the samples stay empty.
  if (hdr->edfsignals > 0) {
    const edf_param_struct& p = hdr->signalparam[0];
    out.samples.resize(static_cast<std::size_t>(p.smp_in_file));
    const int n = edfread_digital_samples(hdr->handle, 0, static_cast<int>(p.smp_in_file),
                                          out.samples.data());
    // EDFlib returns the number of samples read, or a negative value on failure. Shrinking to it
    // keeps the zeros of the unread part from passing for samples.
    out.samples.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    out.dig_min = p.dig_min;
    out.dig_max = p.dig_max;
    out.samples_per_record = p.smp_in_datarecord;
  }
  edfclose_file(hdr->handle);
  return out;
}

// Both readers are compared with the samples the generator meant to write, which shows more than
// that they agree with each other.
TEST(EdflibAgrees, SampleGeneratorOutput) {
  testing::TempDir dir;
  const fs::path path = dir / "sample.edf";
  testing::WriteFile(path, examples::SampleEdfBytes());
  std::optional<EdflibRead> theirs = ReadWithEdflib(path);
  ASSERT_TRUE(theirs.has_value()) << "EDFlib rejects the sample file";
  EXPECT_EQ(theirs->samples_per_record, 256);
  auto ours = GetDataFromEDF(path);
  ASSERT_TRUE(ours && *ours);
  const EdfData& d = **ours;
  const std::vector<std::int16_t> want = examples::SampleEdfSignal();
  EXPECT_TRUE(d.samples[0] == want);
  // Must stay an assertion: the std::equal below takes no end for the second range and relies on
  // the sizes being equal.
  ASSERT_EQ(theirs->samples.size(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), theirs->samples.begin()));
  EXPECT_EQ(d.samples_per_record, 256);
  EXPECT_EQ(d.record_duration, 1.0);
  EXPECT_EQ(d.labels, std::vector<std::string>{"Fpz-Cz"});
  EXPECT_EQ(d.info.bsex, "F");
  EXPECT_EQ(d.info.bdate, "03/12/1984");
  EXPECT_EQ(d.info.startdate, "09/16/2015");
  EXPECT_EQ(d.info.starttime, "20:35:00");
}

// The environment variable wins over the directory compiled in, so other files can be tried
// without a rebuild.
fs::path SamplesDir() {
  if (const char* env = std::getenv("CORVANE_EDF_SAMPLES")) return env;
  return CORVANE_EDF_SAMPLES;
}

TEST(EdflibAgrees, SharedRealFiles) {
  std::vector<fs::path> files;
  std::error_code ec;
  // With an error code given, a missing directory yields an empty range instead of an exception,
  // and the test is then skipped.
  for (const auto& e : fs::directory_iterator(SamplesDir(), ec))
    if (e.path().extension() == ".edf") files.push_back(e.path());
  if (files.empty()) GTEST_SKIP() << "no EDF samples in " << SamplesDir();
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::optional<EdflibRead> theirs = ReadWithEdflib(path);
    auto ours = GetDataFromEDF(path);
    if (!theirs) {
      // EDFlib is stricter about headers; ours must still read it or say why not.
      if (!ours) {
        // Refusing the file is allowed here, but the message has to name it.
        EXPECT_NE(ours.error().message.find(path.string()), std::string::npos);
      }
      continue;
    }
    ASSERT_TRUE(ours.has_value()) << ours.error().message;
    ASSERT_TRUE(ours->has_value());
    const EdfData& d = **ours;
    // Without samples from EDFlib there is nothing to compare, so the file is passed over before
    // d.samples[0] is touched.
    if (theirs->samples.empty()) continue;
    ASSERT_EQ(d.samples[0].size(), theirs->samples.size());
    // EDFlib clamps samples to the declared digital range; the raw counts are what we keep.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < theirs->samples.size(); ++i) {
      // Our raw count is clamped in the same way before comparing: with a declared range of -2048
      // to 2047, a stored 3000 must match EDFlib's 2047.
      const int clamped = std::clamp<int>(d.samples[0][i], theirs->dig_min, theirs->dig_max);
      if (clamped != theirs->samples[i]) ++differ;
    }
    // Differences are counted and checked once per file, so a bad file gives one failure and not
    // one for each sample.
    EXPECT_EQ(differ, 0u);
  }
}

}  // namespace
}  // namespace corvane::edf
