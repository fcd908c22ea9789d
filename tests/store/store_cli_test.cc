// `corvane store` and `corvane guid`, run as the built program.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "store/guid.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace corvane::store {
namespace {

namespace fs = std::filesystem;
using corvane::testing::CliResult;
using corvane::testing::ReadFile;
using corvane::testing::RunCorvaneWithRoot;
using corvane::testing::TempDir;
using corvane::testing::WhyCorvaneCannotRun;
using corvane::testing::WriteFile;

// Each test gets an empty root_ to serve as Corvane's root, and io_, a second folder handed to the
// runner, so that nothing a run puts there shows up in the store under test.
class StoreCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can take a working
    // program for granted.
    if (const std::string why = WhyCorvaneCannotRun(); !why.empty()) GTEST_SKIP() << why;
  }
  std::string Root() const { return root_.path().generic_string(); }

  // Runs corvane with `args`; `env_root` sets CORVANE_ROOT for that run (unset otherwise).
  CliResult Run(std::initializer_list<std::string_view> args, const char* env_root = nullptr) {
    return RunCorvaneWithRoot(io_.path(), std::vector<std::string>(args.begin(), args.end()),
                              env_root);
  }

  TempDir root_;
  TempDir io_;
};

TEST_F(StoreCliTest, LocateProvisionsAndPrintsTheSmrFolder) {
  // The template sits in a lower-case smr folder, while the copy is expected in the client's own
  // SMR.
  WriteFile(root_ / "clients/eegdemo/smr/stages.5", "template");
  CliResult r = Run({"store", "locate", "--root", Root()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Root() + "/clients/IMPORT/SMR\n");
  EXPECT_TRUE(fs::exists(root_ / "clients/IMPORT/client."));
  EXPECT_EQ(ReadFile(root_ / "clients/IMPORT/SMR/stages.5"), "template");
}

TEST_F(StoreCliTest, RootFromTheEnvironment) {
  CliResult r = Run({"store", "locate"}, Root().c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Root() + "/clients/IMPORT/SMR\n");
  // --root wins over the environment.
  TempDir other;
  // Both roots are usable here, so the printed path shows which one was taken.
  r = Run({"store", "locate", "--root", other.path().generic_string()}, Root().c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, other.path().generic_string() + "/clients/IMPORT/SMR\n");
}

TEST_F(StoreCliTest, LocateFailureNamesTheFolder) {
  WriteFile(root_ / "clients", "a file where the store should be");
  CliResult r = Run({"store", "locate", "--root", Root()});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(Root() + "/clients/IMPORT"), std::string::npos) << r.err;
}

// Failures of the system under the store, injected: each named with its cause, nothing printed
// on standard output.
TEST_F(StoreCliTest, LocateFailureNamesTheCause) {
  if (const std::string why = testing::WhyNoFaultInjection(); !why.empty()) GTEST_SKIP() << why;
  // The store is moved to other, so that a fall back to the default store would show as a clients
  // folder, which the loop checks for.
  WriteFile(root_ / "Preferences/Settings/paths.nin", "Client_info = " + Root() + "/other\n");
  const struct {
    const char* rules;
    std::string in_err;
  } cases[] = {
      {"mkdir:SMR:1:13", "cannot create the SMR folder " + Root() +
                             "/other/IMPORT/SMR: Permission "
                             "denied"},
      {"open:paths.nin:0:13", Root() + "/Preferences/Settings/paths.nin: Permission denied"},
  };
  // The cases share root_, so the assertions cover just what neither may create: the SMR folder
  // and the default store.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    const CliResult r = testing::RunCorvane(io_.path(), {"store", "locate", "--root", Root()},
                                            testing::FaultPrelude(c.rules));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root_ / "other/IMPORT/SMR"));
    EXPECT_FALSE(fs::exists(root_ / "clients"));
  }
  // Listing the configured store does not list the default one on a guess either.
  fs::create_directories(root_ / "clients");
  // The default store exists by now, so a fall back to it could succeed with an empty list; status
  // 1 shows that none took place.
  const CliResult list = testing::RunCorvane(io_.path(), {"raw", "list", "--root", Root()},
                                             testing::FaultPrelude("open:paths.nin:0:13"));
  EXPECT_EQ(list.status, 1) << list.err;
  EXPECT_EQ(list.out, "");
  EXPECT_NE(list.err.find("paths.nin: Permission denied"), std::string::npos) << list.err;
}

TEST_F(StoreCliTest, NextName) {
  const std::string smr = Root() + "/clients/IMPORT/SMR";
  CliResult r = Run({"store", "next-name", "--root", Root(), "09/16/2015"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, smr + "/IMPORT7939000.raw\n");
  EXPECT_TRUE(fs::exists(root_ / "clients/IMPORT/client."));  // provisioned as an import would
  // Taking the name by hand moves the counter from 000 to 001. The next call writes the month
  // without its zero and still gets code 7939.
  WriteFile(smr + "/IMPORT7939000.raw", "");
  r = Run({"store", "next-name", "--root", Root(), "9/16/2015"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, smr + "/IMPORT7939001.raw\n");
  // An empty date is accepted and gives code 0000, whose counter starts at 000 whatever other
  // codes have used.
  r = Run({"store", "next-name", "--root", Root(), ""});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, smr + "/IMPORT0000000.raw\n");
}

TEST_F(StoreCliTest, NextNameWithoutACode) {
  // The two year cases lie just outside the accepted range, 2003 to 2039; the third has the wrong
  // shape, and the last a month below 1.
  const struct {
    const char* date;
    const char* message;
  } cases[] = {
      {"1/1/2040", "Bad year"},
      {"12/31/2002", "Bad year"},
      {"2015-09-16", "Bad string date"},
      {"0/1/2015", "Bad month"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    CliResult r = Run({"store", "next-name", "--root", Root(), c.date});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(StoreCliTest, GuidNew) {
  CliResult r = Run({"guid", "new"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::smatch m;
  // Group 2 is the repeated four-digit part inside the braces, so the compact form is group 3. It
  // has 26 characters of 5 bits, but 128 bits fill 25 and leave 3, hence just eight possible last
  // characters.
  ASSERT_TRUE(std::regex_match(r.out, m,
                               std::regex("(\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}) "
                                          "([0-9A-HJ-NP-X]{25}[048CGLQU])\n")))
      << r.out;
  EXPECT_EQ(xconvert(m[1].str()), m[3].str());
  EXPECT_NE(Run({"guid", "new"}).out, r.out);
}

TEST_F(StoreCliTest, GuidCompactAndExpand) {
  // Lower-case input is accepted, and expanding the result gives the same GUID back in upper case.
  CliResult r = Run({"guid", "compact", "{d55c72a9-f10d-4cf7-bec3-1c6be1ac0f90}"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "SME75AFH1M6FFFN33HMW3B0FJ0\n");
  r = Run({"guid", "expand", "SME75AFH1M6FFFN33HMW3B0FJ0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{D55C72A9-F10D-4CF7-BEC3-1C6BE1AC0F90}\n");
}

TEST_F(StoreCliTest, GuidFailures) {
  // Compact text is stricter than the braced form: lower case fails, and so does a final I, a
  // letter its alphabet leaves out. The last three lack an argument or a subcommand.
  for (auto args : {std::initializer_list<std::string_view>{"guid", "compact", "{1234-5678}"},
                    {"guid", "compact", ""},
                    {"guid", "expand", "sme75afh1m6fffn33hmw3b0fj0"},
                    {"guid", "expand", "SME75AFH1M6FFFN33HMW3B0FJI"},
                    {"guid", "compact"},
                    {"guid"},
                    {"store", "next-name", "--root", "x"}}) {
    CliResult r = Run(args);
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
  }
}

TEST_F(StoreCliTest, Help) {
  // Asked-for help is a success on standard output, whereas a bare guid counts as a failure.
  for (auto args : {std::initializer_list<std::string_view>{"store", "--help"},
                    {"store", "next-name", "--help"},
                    {"guid", "--help"}}) {
    CliResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace corvane::store
