// A conversion pass under a temporary Corvane root, driven by a scripted front end, with EDF
// files made on the spot.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "importer/pass.h"
#include "raw_probe.h"
#include "support/edf_builder.h"
#include "support/fake_front_end.h"
#include "support/temp_dir.h"

namespace corvane::testing {

// The samples a test gives signal `signal` of file `file`: distinct per file and signal.
inline std::vector<std::int16_t> Ramp(std::size_t count, int file, int signal = 0) {
  std::vector<std::int16_t> v(count);
  for (std::size_t i = 0; i < count; ++i)
    v[i] = static_cast<std::int16_t>(file * 1000 + signal * 100 + static_cast<int>(i % 97) - 48);
  return v;
}

class PassTest : public ::testing::Test {
 protected:
  PassTest() { opts.root = (dir / "root").string(); }

  std::filesystem::path Smr() const { return dir / "root/clients/IMPORT/SMR"; }

  // A one-signal EDF file at 256 samples per second: `records` records of 256 samples.
  std::filesystem::path Edf(const std::string& name, const std::string& label = "EEG C3",
                            int file = 1, std::int64_t records = 2) {
    EdfBuilder b;
    b.records = records;
    EdfSignalSpec s;
    s.label = label;
    s.samples = Ramp(static_cast<std::size_t>(256 * records), file);
    b.AddSignal(s);
    return b.Write(dir / name);
  }

  // Recordings in the SMR folder, sorted.
  std::vector<std::filesystem::path> Recordings() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Smr(), ec))
      if (e.path().extension() == ".raw") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }

  // One pass over `files`; the destination or the reason is kept in `written` or `why` too,
  // and a failure the pass words in fe.failures.
  importer::PassResult Run(std::vector<std::filesystem::path> files) {
    fe.picks.push_back(std::move(files));
    importer::PassResult got = importer::RunPass(fe, opts);
    fe.Told(got);
    if (got)
      written = *got;
    else
      why = got.error().kind;
    return got;
  }

  // The channels of the recordings one pass over `files` writes, each piece's joined to the
  // last; empty when a recording cannot be read back.
  std::vector<std::vector<std::int16_t>> JoinedChannels(
      const std::vector<std::filesystem::path>& files) {
    fe.written.clear();
    const auto got = Run(files);
    EXPECT_TRUE(got.has_value()) << (fe.failures.empty() ? "" : fe.failures.back());
    std::vector<std::vector<std::int16_t>> channels;
    for (const auto& w : fe.written) {
      const auto p = ParseRaw(w);
      EXPECT_TRUE(p);
      if (!p) return {};
      channels.resize(p->channels.size());
      for (std::size_t c = 0; c < channels.size(); ++c)
        channels[c].insert(channels[c].end(), p->channels[c].begin(), p->channels[c].end());
    }
    return channels;
  }

  TempDir dir;
  FakeFrontEnd fe;
  importer::PassOptions opts;
  std::filesystem::path written;
  importer::FailureKind why = importer::FailureKind::kEnded;  // until a pass fails
};

}  // namespace corvane::testing
