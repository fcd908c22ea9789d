// What an import leaves, as the command line finds it again: `raw list` with no STORE lists the
// configured store, imports in a client's SMR folder under that client's name, and `raw show`
// describes the recording.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/edf_builder.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CliResult;
using testing::TempDir;

// Fixture whose `edf` is a recording of three records and one signal. SetUp does not make the
// store root, so a test that needs a store must import first.
class ImportedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so no body sees an empty
    // `edf`.
    if (const std::string why = testing::WhyCorvaneCannotRun(); !why.empty()) GTEST_SKIP() << why;
    testing::EdfBuilder b;
    b.records = 3;
    b.AddSignal();
    edf = b.Write(dir / "a.edf").string();
  }

  CliResult Run(const std::vector<std::string>& args) const {
    // The third argument becomes CORVANE_ROOT for the command, which is why the tests can leave
    // out --root. The temporary string behind c_str() lives until the call has returned.
    return testing::RunCorvaneWithRoot(dir.path(), args, Root().c_str());
  }
  std::string Root() const { return (dir / "root").string(); }

  TempDir dir;
  std::string edf;
};

TEST_F(ImportedTest, ListWithoutStoreFindsTheImportUnderItsClient) {
  const CliResult imported = Run({"import", "--comment", "first", edf});
  ASSERT_EQ(imported.status, 0) << imported.err;
  // The trailing space belongs to the listing: with --paths the location follows it directly, so
  // the same text serves as the prefix there.
  const std::string line = "import 2015-09-16 20:35 { 0:03}   Fpz-Cz          first ";

  CliResult r = Run({"raw", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, line + "\n");
  // The same store given by name, or by --root with CORVANE_ROOT unset.
  r = Run({"raw", "list", Root() + "/clients"});
  EXPECT_EQ(r.out, line + "\n");
  r = testing::RunCorvaneWithRoot(dir.path(), {"raw", "list", "--root", Root(), "--paths"});
  EXPECT_EQ(r.out, line + "(CCIRI:IMPORT7939000.raw)\n");
}

TEST_F(ImportedTest, ListFollowsThePathsFile) {
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(dir / "root/Preferences/Settings");
  // The paths file has to be in place before the import: Client_info moves the client folders from
  // root/clients to `elsewhere`, and both the import and the list must follow it.
  testing::WriteFile(dir / "root/Preferences/Settings/paths.nin",
                     "[Paths]\nClient_info = " + elsewhere.string() + "\n");
  ASSERT_EQ(Run({"import", edf}).status, 0);
  ASSERT_TRUE(fs::exists(elsewhere / "IMPORT/SMR/IMPORT7939000.raw"));
  const CliResult r = Run({"raw", "list", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json got = json::parse(r.out);
  // Fatal, because indexing a const json array past its end is undefined. The path is matched by
  // its tail, which is spelled with backslashes, since the temporary folder comes before it.
  ASSERT_EQ(got["paths"].size(), 1u);
  EXPECT_NE(got["paths"][0].get<std::string>().find("elsewhere\\IMPORT\\SMR\\IMPORT7939000.raw"),
            std::string::npos);
}

// Nothing is imported here, so root/clients does not exist, and the message must name that folder.
TEST_F(ImportedTest, ListOfAStoreNotMadeYetSaysSo) {
  const CliResult r = Run({"raw", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(Root() + "/clients"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Import a recording first"), std::string::npos) << r.err;
}

TEST_F(ImportedTest, ClientFolderFilesComeBeforeItsSmrFolder) {
  ASSERT_EQ(Run({"import", "--comment", "smr", edf}).status, 0);
  // Sorting by name would put IMPORT7939000.raw before old.RAW, so the expected order shows that
  // the folder decides. The file is a copy, so the two rows differ in their path alone, and the
  // capital extension must be recognised too.
  fs::copy_file(Root() + "/clients/IMPORT/SMR/IMPORT7939000.raw",
                Root() + "/clients/IMPORT/old.RAW");
  const CliResult r = Run({"raw", "list", "--paths"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "import 2015-09-16 20:35 { 0:03}   Fpz-Cz          smr (CCIRI:old.RAW)\n"
            "import 2015-09-16 20:35 { 0:03}   Fpz-Cz          smr (CCIRI:IMPORT7939000.raw)\n");
}

TEST_F(ImportedTest, ShowDescribesTheImport) {
  // Three inputs give four channels, the last without a site. The birth date is read month first,
  // so 7/4/1990 becomes 1990-07-04, and 3 s at 256 per second makes the 768 samples of each
  // channel.
  const CliResult imported =
      Run({"import", "--code", "C7", "--name", "Ann Lee", "--sex", "F", "--birthdate", "7/4/1990",
           "--comment", "eyes open", edf, edf, edf});
  ASSERT_EQ(imported.status, 0) << imported.err;
  CliResult r = Run({"raw", "show", imported.LastLine()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "format      110 (CCCCIRI)\n"
            "client      C7 \"Ann Lee\"\n"
            "sex         F\n"
            "birth date  1990-07-04\n"
            "start       2015-09-16 20:35:00\n"
            "clock rate  256 per second\n"
            "length      0:03 (3 s)\n"
            "channel 0   Fpz-Cz     scale 0.24425989252564728, 768 samples\n"
            "channel 1   Fpz-Cz     scale 0.24425989252564728, 768 samples\n"
            "channel 2   Fpz-Cz     scale 0.24425989252564728, 768 samples\n"
            "channel 3   (no site)  scale 0.06904, 768 samples\n"
            "comment     eyes open\n"
            "events      0\n");

  r = Run({"raw", "show", "--json", imported.LastLine()});
  ASSERT_EQ(r.status, 0) << r.err;
  const json got = json::parse(r.out);
  EXPECT_EQ(got["format"], 110);
  EXPECT_EQ(got["client_code"], "C7");
  EXPECT_EQ(got["client_name"], "Ann Lee");
  EXPECT_EQ(got["sex"], "F");
  EXPECT_EQ(got["birth_date"], "1990-07-04");
  EXPECT_EQ(got["start"], "2015-09-16 20:35:00");
  EXPECT_EQ(got["clock_rate"], 256);
  EXPECT_EQ(got["length_seconds"], 3);
  ASSERT_EQ(got["channels"].size(), 4u);
  // The whole object is compared, so a missing or additional key fails as well. What the text form
  // prints as "(no site)" is an empty string here.
  EXPECT_EQ(got["channels"][3],
            (json{{"site", ""}, {"scale", 0.06904}, {"samples", 768}, {"counted", true}}));
  EXPECT_EQ(got["comment"], "eyes open");
  EXPECT_EQ(got["events"], 0);
}

TEST_F(ImportedTest, ShowRefusesWhatIsNotARecording) {
  // One file exists but holds no recording, the other does not exist; both must end with status 1
  // and name the file.
  testing::WriteFile(dir / "notes.raw", std::string(1000, 'x'));
  for (const std::string& file : {(dir / "notes.raw").string(), (dir / "none.raw").string()}) {
    const CliResult r = Run({"raw", "show", file});
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace corvane::cli
