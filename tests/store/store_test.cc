/*
 * Tests the way from a root folder to the name of a new recording. ResolveRoot picks the root,
 * FindStore reads paths.nin under it or falls back to the default clients folder, locate_Corvane
 * provisions the IMPORT client there, and next_import_name finds a free name for a date in its SMR
 * folder. Each step builds on the one before. Disk effects are checked on a temporary root, often
 * by comparing its whole tree. The write hook and the environment belong to the whole process, so
 * tests that change them put them back.
 */
#include "store/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "settings/ini.h"
#include "support/temp_dir.h"
#include "util/file.h"

namespace corvane::store {
namespace {

namespace fs = std::filesystem;
using corvane::testing::ReadFile;
using corvane::testing::TempDir;
using corvane::testing::WriteFile;

const std::string kEol(settings::kLineEnd);
// The client file "client." as a folder listing shows it: Windows drops the trailing dot.
#ifdef _WIN32
constexpr char kListedClientFile[] = "client";
#else
constexpr char kListedClientFile[] = "client.";
#endif

// Forward slashes on every platform, so that paths compare equal to text joined with "/".
std::string Generic(const fs::path& p) {
  return p.generic_string();
}

// Every file and folder under `dir`, relative, sorted.
std::vector<std::string> Tree(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out.push_back(fs::relative(e.path(), dir).generic_string());
  // Folder iteration has no set order. Sorting is by byte, so upper case comes first: SMR before
  // client., Preferences before blocker.
  std::sort(out.begin(), out.end());
  return out;
}

// Store() is merely the default place: after WritePaths names another folder, nothing should
// appear there. info_ starts out empty, and tests fill in just the fields they are about.
class StoreTest : public ::testing::Test {
 protected:
  std::string Root() const { return Generic(root_.path()); }
  std::string Store() const { return Root() + "/clients"; }
  void WritePaths(std::string_view content) {
    WriteFile(root_ / "Preferences/Settings/paths.nin", content);
  }

  TempDir root_;
  ClientPatient info_;
};

TEST_F(StoreTest, FirstImportProvisionsTheClient) {
  info_.bdate = "05/06/1970";
  info_.bsex = "F";
  auto smr = locate_Corvane(Root(), info_);
  ASSERT_TRUE(smr.has_value()) << smr.error().message;
  EXPECT_EQ(*smr, Store() + "/IMPORT/SMR");
  EXPECT_TRUE(fs::is_directory(*smr));

  const std::string client = ReadFile(Store() + "/IMPORT/client.");
  const std::string head = kEol + "[client]" + kEol + "clientid=IMPORT" + kEol + "fullname=IMPORT" +
                           kEol + "dateofbirth=05/06/1970" + kEol + "biologicalsex=F" + kEol +
                           "xguid=";
  // The file starts with an empty line. The comparison stops after xguid= because the value
  // differs from run to run.
  ASSERT_EQ(client.substr(0, head.size()), head);
  const std::string xguid = client.substr(head.size());
  // 128 bits make 25 characters of 5 bits and one holding the last 3. That one steps by four
  // through the alphabet (0, 4, 8, C and so on), as its two low bits are zero.
  ASSERT_TRUE(std::regex_match(xguid, std::regex("[0-9A-HJ-NP-X]{25}[048CGLQU]" + kEol))) << xguid;
  EXPECT_TRUE(convertx(xguid.substr(0, 26)).has_value());

  // The client file reads back as the settings it was written from.
  auto loaded = settings::LoadConfig(Store() + "/IMPORT/client.");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(*loaded->find("client.dateofbirth"), "05/06/1970");
  EXPECT_EQ(*loaded->find("client.xguid"), xguid.substr(0, 26));

  auto name = next_import_name(*smr, "09/16/2015");
  ASSERT_TRUE(name.has_value()) << name.error().message;
  EXPECT_EQ(*name, Store() + "/IMPORT/SMR/IMPORT7939000.raw");
  EXPECT_FALSE(fs::exists(*name));  // nothing is reserved
}

TEST_F(StoreTest, AbsentPatientDataGiveEmptyValues) {
  auto smr = locate_Corvane(Root(), info_);
  ASSERT_TRUE(smr.has_value()) << smr.error().message;
  const std::string client = ReadFile(Store() + "/IMPORT/client.");
  EXPECT_NE(client.find(kEol + "dateofbirth=" + kEol + "biologicalsex=" + kEol + "xguid="),
            std::string::npos)
      << client;
}

TEST_F(StoreTest, ExistingFilesAreKept) {
  // It has another id and lacks most keys, so merging or completing it would show as well as
  // replacing it.
  WriteFile(Store() + "/IMPORT/client.", "[client]\nclientid=Someone\n");
  WriteFile(Store() + "/IMPORT/SMR/stages.5", "own stages");
  WriteFile(Store() + "/eegdemo/smr/stages.5", "template");
  info_.bdate = "01/01/1990";
  info_.bsex = "M";
  auto smr = locate_Corvane(Root(), info_);
  ASSERT_TRUE(smr.has_value()) << smr.error().message;
  EXPECT_EQ(ReadFile(Store() + "/IMPORT/client."), "[client]\nclientid=Someone\n");
  EXPECT_EQ(ReadFile(Store() + "/IMPORT/SMR/stages.5"), "own stages");
}

TEST_F(StoreTest, SecondCallChangesNothing) {
  WriteFile(Store() + "/eegdemo/smr/stages.5", "template");
  ASSERT_TRUE(locate_Corvane(Root(), info_).has_value());
  const std::string client = ReadFile(Store() + "/IMPORT/client.");
  const std::vector<std::string> tree = Tree(root_.path());
  // A changed birth date would show in the file if the second call rewrote it, as would a fresh
  // xguid.
  info_.bdate = "02/02/1980";
  ASSERT_TRUE(locate_Corvane(Root(), info_).has_value());
  EXPECT_EQ(ReadFile(Store() + "/IMPORT/client."), client);  // same xguid
  EXPECT_EQ(Tree(root_.path()), tree);
}

TEST_F(StoreTest, StageFileCopiedByteForByte) {
  // These are bytes that text handling tends to spoil: CR LF, a NUL, Ctrl-Z and a byte that is no
  // UTF-8. The space after \xff ends the escape, which would otherwise take in the e.
  constexpr char kBytes[] = "line\r\nnext\n\0\x1a\xff end";
  // The size of the array minus the terminator; measuring it as a C string would stop at the NUL.
  const std::string tmpl(kBytes, sizeof kBytes - 1);
  WriteFile(Store() + "/eegdemo/smr/stages.5", tmpl);
  ASSERT_TRUE(locate_Corvane(Root(), info_).has_value());
  EXPECT_EQ(ReadFile(Store() + "/IMPORT/SMR/stages.5"), tmpl);
  EXPECT_EQ(ReadFile(Store() + "/eegdemo/smr/stages.5"), tmpl);
}

TEST_F(StoreTest, MissingTemplateMakesNoStageFile) {
  auto smr = locate_Corvane(Root(), info_);
  ASSERT_TRUE(smr.has_value()) << smr.error().message;
  // Success without stages.5: the template is optional, and its own folder is not created either.
  EXPECT_EQ(Tree(root_.path()),
            (std::vector<std::string>{"clients", "clients/IMPORT", "clients/IMPORT/SMR",
                                      std::string("clients/IMPORT/") + kListedClientFile}));
}

TEST_F(StoreTest, PathsFileMovesTheStore) {
  const std::string data = Root() + "/Data/clients";
  WritePaths("[Paths]\nHome = x\nClient_info = " + data + "\nOther = y\n");
  // The template is looked up in the moved store, not in the default one.
  WriteFile(data + "/eegdemo/smr/stages.5", "template");
  auto smr = locate_Corvane(Root(), info_);
  ASSERT_TRUE(smr.has_value()) << smr.error().message;
  EXPECT_EQ(*smr, data + "/IMPORT/SMR");
  EXPECT_TRUE(fs::exists(data + "/IMPORT/client."));
  EXPECT_EQ(ReadFile(data + "/IMPORT/SMR/stages.5"), "template");
  EXPECT_FALSE(fs::exists(Store()));
  auto name = next_import_name(*smr, "9/16/2015");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, data + "/IMPORT/SMR/IMPORT7939000.raw");
}

TEST_F(StoreTest, FindStoreReadsTheFirstClientInfo) {
  // With 11 characters for the key, 80 spaces put the = at offset 91, inside the 100 characters
  // read from the key's start; 89 put it at offset 100, the first one outside.
  const std::string pad80(80, ' ');
  const std::string pad89(89, ' ');
  // "Client_info = " takes 14 of the 100 characters, which leaves 86 of the 200 a's. In the
  // accented case 14, 43 spaces and 6 for the short path make 63, leaving 37 b's. The first
  // occurrence decides even when it stands in a comment or has no value: no later line is tried.
  const struct {
    const char* name;
    std::string paths;  // content of the paths file
    std::string want;   // "" means the default store
  } cases[] = {
      {"plain", "Client_info = D:/Data/clients\n", "D:/Data/clients"},
      {"no spaces, CR LF", "Client_info=D:/x\r\nNext=1\r\n", "D:/x"},
      {"lone CR", "Client_info = D:/x\rNext=1", "D:/x"},
      {"tabs", "Client_info\t=\t D:/x \t\n", "D:/x"},
      {"colon is no separator", "Client_info: D:/x\n", ""},
      {"second = ends it", "Client_info = D:/x = y\n", "D:/x"},
      {"anywhere in a line", "stored.Client_info = D:/x\n", "D:/x"},
      {"first occurrence wins", "; Client_info is set below\nClient_info = D:/x\n", ""},
      {"case matters", "client_info = D:/x\n", ""},
      {"missing", "[Paths]\nHome = C:/x\n", ""},
      {"empty value", "Client_info =\nClient_info = D:/x\n", ""},
      {"blank value", "Client_info =  \t \n", ""},
      {"= on the next line", "Client_info\n= D:/x\n", ""},
      {"= inside 100 characters", "Client_info" + pad80 + "= D:/x\n", "D:/x"},
      {"= past 100 characters", "Client_info" + pad89 + "= D:/x\n", ""},
      {"value cut at 100 characters", "Client_info = " + std::string(200, 'a'),
       std::string(86, 'a')},
      {"characters, not bytes",
       "Client_info = " + std::string(43, ' ') + "D:/\xc3\xa9t\xc3\xa9" + std::string(40, 'b') +
           "cd",
       "D:/\xc3\xa9t\xc3\xa9" + std::string(37, 'b')},
      {"Latin-1 text", "Client_info = D:/\xe9t\xe9\n", "D:/\xc3\xa9t\xc3\xa9"},
      {"empty file", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WritePaths(c.paths);
    EXPECT_EQ(FindStore(Root()), c.want.empty() ? Store() : c.want);
  }
}

TEST_F(StoreTest, MissingPathsFileGivesTheDefault) {
  EXPECT_EQ(FindStore(Root()), Store());        // no file
  EXPECT_EQ(FindStore(Root() + "/"), Store());  // a trailing separator on the root
#ifndef _WIN32
  // A link to nothing is no file either.
  fs::create_directories(root_ / "Preferences/Settings");
  fs::create_symlink(root_ / "nowhere.nin", root_ / "Preferences/Settings/paths.nin");
  EXPECT_EQ(FindStore(Root()), Store());
#endif
}

// A paths file that is there but cannot be read may name another store: guessing the default
// would file recordings where Corvane does not look.
TEST(FindStore, PathsFileThatCannotBeReadIsAnError) {
  const struct {
    const char* name;
    // Puts an unreadable paths file at `paths`; false when that cannot be done here.
    std::function<bool(const fs::path& paths)> make;
    const char* cause;
  } cases[] = {
      {"a folder in its place", [](const fs::path& p) { return fs::create_directories(p); },
       "is a folder"},
#ifndef _WIN32
      {"no permission to read it",
       [](const fs::path& p) {
         // The file names a store other than the default, so a guess would be wrong here.
         WriteFile(p, "Client_info = " + Generic(p.parent_path()) + "/Data/clients\n");
         fs::permissions(p, fs::perms::none);
         // Root reads it all the same; the command-line test injects the failure there.
         std::FILE* f = std::fopen(p.c_str(), "rb");
         // The trial open decides: if it succeeds, the permissions do not bind this user and the
         // case is passed over.
         if (f != nullptr) std::fclose(f);
         return f == nullptr;
       },
       "Permission denied"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const fs::path paths = root / "Preferences/Settings/paths.nin";
    if (!c.make(paths)) continue;
    auto store = FindStore(Generic(root.path()));
    ASSERT_FALSE(store.has_value()) << *store;
    EXPECT_EQ(store.error().code, kPathsFileUnreadable);
    EXPECT_NE(store.error().message.find(Generic(paths)), std::string::npos)
        << store.error().message;
    EXPECT_NE(store.error().message.find(c.cause), std::string::npos) << store.error().message;
    // Nothing is provisioned on a guess.
    auto smr = locate_Corvane(Generic(root.path()), ClientPatient{});
    ASSERT_FALSE(smr.has_value());
    // locate_Corvane must hand on the error of its store lookup as it is, before it creates
    // anything.
    EXPECT_EQ(smr.error(), store.error());
    EXPECT_EQ(Tree(root.path()), (std::vector<std::string>{"Preferences", "Preferences/Settings",
                                                           "Preferences/Settings/paths.nin"}));
  }
}

TEST_F(StoreTest, ImportFolderThatCannotBeMade) {
  // A file in the middle of the path stops every folder below it. The paths file itself can be
  // read, so this is a failure to create the store, not one to find it.
  WriteFile(root_ / "blocker", "a file");
  WritePaths("Client_info = " + Root() + "/blocker/clients\n");
  auto smr = locate_Corvane(Root(), info_);
  ASSERT_FALSE(smr.has_value());
  EXPECT_NE(smr.error().message.find(Root() + "/blocker/clients/IMPORT"), std::string::npos)
      << smr.error().message;
  EXPECT_EQ(ReadFile(root_ / "blocker"), "a file");
  EXPECT_EQ(Tree(root_.path()),
            (std::vector<std::string>{"Preferences", "Preferences/Settings",
                                      "Preferences/Settings/paths.nin", "blocker"}));
}

// A folder of the store that cannot be made (a file holds its name) is named with its cause, so
// the import does not go on to fail on a folder that is not there, and the file stays as it is.
// (An injected mkdir failure: the command-line tests.)
TEST_F(StoreTest, FoldersThatCannotBeMade) {
  struct Case {
    const char* taken;  // under the store
    const char* what;   // the folder's name in the message
  };
  for (const Case& c : {Case{"/IMPORT", "client"}, Case{"/IMPORT/SMR", "SMR"}}) {
    SCOPED_TRACE(c.taken);
    // A root for each case: the first one's file at IMPORT would stand in the way of the second
    // one's IMPORT/SMR.
    TempDir root;
    const std::string taken = Generic(root.path()) + "/clients" + c.taken;
    // Writing the file also makes the folders above it, so in the second case the client folder
    // already exists and just SMR fails.
    WriteFile(taken, "not a folder");
    auto smr = locate_Corvane(Generic(root.path()), info_);
    ASSERT_FALSE(smr.has_value());
    EXPECT_NE(smr.error().message.find("cannot create the " + std::string(c.what) + " folder " +
                                       taken + ": "),
              std::string::npos)
        << smr.error().message;
    EXPECT_EQ(ReadFile(taken), "not a folder");
  }
}

TEST_F(StoreTest, ClientFileThatCannotBeWritten) {
  SetWriteFailureHook([](const fs::path&, std::uint64_t) { return false; });
  auto smr = locate_Corvane(Root(), info_);
  // Cleared before the ASSERT below, which would return early and leave the hook failing later
  // writes.
  SetWriteFailureHook(nullptr);
  ASSERT_FALSE(smr.has_value());
  EXPECT_NE(smr.error().message.find(Store() + "/IMPORT/client."), std::string::npos)
      << smr.error().message;
  // No half-written client file, no temporary file, nothing further provisioned.
  EXPECT_EQ(Tree(root_.path()), (std::vector<std::string>{"clients", "clients/IMPORT"}));
}

TEST_F(StoreTest, CounterCountsUpPastExistingFiles) {
  const std::string smr = Store() + "/IMPORT/SMR";
  fs::create_directories(smr);
  auto first = next_import_name(smr, "09/16/2015");
  ASSERT_TRUE(first.has_value());
  WriteFile(*first, "");
  // A two-digit year and a month without its zero still mean the same day, so the count goes on at
  // 001.
  auto second = next_import_name(smr, "9/16/15");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, smr + "/IMPORT7939001.raw");

  // Any entry takes a name, a folder too; past 999 the counter has more digits.
  fs::create_directory(smr + "/IMPORT7939001.raw");
  // With the file 000 and the folder 001 this takes all 1000 three-digit names, so the next is
  // 1000: code 7939 followed by 1000 gives IMPORT79391000.
  for (int i = 2; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/IMPORT7939%03d.raw", i);
    WriteFile(smr + name, "");
  }
  EXPECT_EQ(ImportNameForCode(smr, 7939), smr + "/IMPORT79391000.raw");
  // Another day is not affected.
  EXPECT_EQ(*next_import_name(smr, "9/17/2015"), smr + "/IMPORT7940000.raw");
}

TEST_F(StoreTest, DestinationNames) {
  const std::string smr = Root();
  // The code has at least four digits and grows when needed: 9/28/2019 gives 9999, the next day
  // 10000. Days are checked against 31 and not against the month, so 2/30 passes while 1/32 does
  // not. The accepted years run from 2003 to 2039, shown by a day on each side of both limits.
  const struct {
    const char* date;
    const char* want;  // file name, or the MyError message
    bool ok;
  } cases[] = {
      {"09/16/2015", "IMPORT7939000.raw", true},
      {"9/28/2019", "IMPORT9999000.raw", true},
      {"9/29/2019", "IMPORT10000000.raw", true},
      {"2/30/2015", "IMPORT7741000.raw", true},
      {"12/31/2039", "IMPORT19309000.raw", true},
      {"1/1/2003", "IMPORT1537000.raw", true},
      {"", "IMPORT0000000.raw", true},
      {"12/31/2002", "Bad year", false},
      {"1/1/2040", "Bad year", false},
      {"13/1/2015", "Bad month", false},
      {"1/32/2015", "Bad day", false},
      {"2015-09-16", "Bad string date", false},
      {"Sep/16/2015", "Bad string date", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    auto got = next_import_name(smr, c.date);
    if (c.ok) {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(*got, smr + "/" + c.want);
    } else {
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error().message, c.want);
    }
  }
  EXPECT_EQ(ImportNameForCode(smr, 5), smr + "/IMPORT0005000.raw");
}

// Sets CORVANE_ROOT to `value`, or removes it for nullptr.
void SetRootEnv(const char* value) {
#ifdef _WIN32
  _putenv_s("CORVANE_ROOT", value != nullptr ? value : "");  // "" removes it on Windows
#else
  if (value != nullptr)
    setenv("CORVANE_ROOT", value, 1);
  else
    unsetenv("CORVANE_ROOT");
#endif
}

// Restores CORVANE_ROOT when the test ends.
class EnvGuard {
 public:
  EnvGuard() {
    // Copied, because the text getenv points to may change once the variable is set again.
    if (const char* v = std::getenv("CORVANE_ROOT")) saved_ = v;
  }
  // No saved value means the variable was unset, which differs from set but empty.
  ~EnvGuard() { SetRootEnv(saved_ ? saved_->c_str() : nullptr); }

 private:
  std::optional<std::string> saved_;
};

TEST(ResolveRoot, Choices) {
  // Must come before the first SetRootEnv, or it would save a value from the table.
  EnvGuard guard;
  // An empty text counts as not given, on the command line as in the environment: "" with
  // /env/root set gives /env/root.
  const struct {
    std::optional<std::string> cli;
    const char* env;  // nullptr: unset
    std::string want;
  } cases[] = {
      {std::nullopt, nullptr, BuiltInRoot()},
      {std::nullopt, "", BuiltInRoot()},
      {std::nullopt, "/env/root", "/env/root"},
      {"/cli/root", "/env/root", "/cli/root"},
      {"/cli/root", nullptr, "/cli/root"},
      {"", "/env/root", "/env/root"},
      {"", nullptr, BuiltInRoot()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cli.value_or("<none>") + " / " + (c.env ? c.env : "<unset>"));
    SetRootEnv(c.env);
    EXPECT_EQ(ResolveRoot(c.cli), c.want);
  }
}

#ifndef _WIN32
// Off Windows "C:/Corvane" would be a folder under the current one, so the built-in root is the
// user's data folder.
TEST(BuiltInRoot, UserDataFolder) {
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const std::optional<std::string> xdg = saved("XDG_DATA_HOME"), home = saved("HOME");
  // The order of choice is XDG_DATA_HOME, then .local/share under HOME, then a plain relative
  // folder. Empty counts as unset for XDG_DATA_HOME.
  const struct {
    const char* xdg;  // nullptr: unset
    const char* home;
    std::string want;
  } cases[] = {
      {"/data", "/home/u", "/data/corvane"},
      {"", "/home/u", "/home/u/.local/share/corvane"},
      {nullptr, "/home/u", "/home/u/.local/share/corvane"},
      {nullptr, nullptr, "corvane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "<unset>") + " / " + (c.home ? c.home : "<unset>"));
    c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    // EXPECT and not ASSERT: an early return would skip the lines that put both variables back.
    EXPECT_EQ(BuiltInRoot(), c.want);
  }
  xdg ? setenv("XDG_DATA_HOME", xdg->c_str(), 1) : unsetenv("XDG_DATA_HOME");
  home ? setenv("HOME", home->c_str(), 1) : unsetenv("HOME");
}
#endif

}  // namespace
}  // namespace corvane::store
