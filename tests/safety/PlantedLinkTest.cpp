// Links planted under the names the programs create or rewrite (a
// temporary, a backup, the lock file, the files of a new database), each
// pointing at an existing file of the user, at nothing and at a directory:
// the link's target never changes and the refusal says what it met. And the
// other side of the rule: a data set whose files are links to files kept
// elsewhere is read, checked and repaired where the links lead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>

#include "keyed/KeyedFormat.h"
#include "check/QelCheck.h"
#include "repair/DatabaseCheck.h"
#include "repair/InProcessRuns.h"
#include "repair/Recovery.h"
#include "repair/WriterLock.h"
#include "tests/safety/Fixture.h"
#include "tests/safety/QelCheckRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace fs = std::filesystem;
using repair::Bytes;
using test_support::ReadFileBytes;

const records::DatabaseLayout& kSoftware = records::SoftwareLayout();

enum class Aim { kUsersFile, kNothing, kDirectory };

struct PlantedTarget {
  Aim aim;
  std::string path;
  const char* label;
};

// Where a planted link points, in `outside` (made for the test): a file of
// the user with known bytes, a name nothing has, an empty directory.
PlantedTarget Plant(Aim aim, const std::string& outside, const std::string& link) {
  static int n = 0;
  const std::string path = outside + "/target" + std::to_string(++n);
  switch (aim) {
    case Aim::kUsersFile:
      test_support::WriteFile(path, Bytes{'k', 'e', 'e', 'p'});
      break;
    case Aim::kNothing:
      break;
    case Aim::kDirectory:
      fs::create_directory(path);
      break;
  }
  fs::create_symlink(path, link);
  const char* label = aim == Aim::kUsersFile ? "a file of the user"
                      : aim == Aim::kNothing ? "nothing"
                                             : "a directory";
  return {aim, path, label};
}

// The target exactly as planted.
void ExpectUnchanged(const PlantedTarget& target) {
  switch (target.aim) {
    case Aim::kUsersFile:
      EXPECT_EQ(ReadFileBytes(target.path), (Bytes{'k', 'e', 'e', 'p'})) << target.label;
      break;
    case Aim::kNothing:
      EXPECT_FALSE(fs::exists(fs::symlink_status(target.path))) << target.label;
      break;
    case Aim::kDirectory:
      EXPECT_TRUE(fs::is_directory(target.path) && fs::is_empty(target.path)) << target.label;
      break;
  }
}

constexpr Aim kAims[] = {Aim::kUsersFile, Aim::kNothing, Aim::kDirectory};

using safety::ToolRun;

void BreakFreeChain() {
  Bytes data = ReadFileBytes(kSoftware.DataFileName);
  keyed::format::EncodeFixed32(&data[0], 1);  // FreeHead at record 1, which is in use
  test_support::WriteFile(kSoftware.DataFileName, data);
}

std::string BackupStampAt(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
  return buffer;
}

// A repair's temporaries (under the name earlier versions used) and its
// backups (under every name the next seconds can give) planted as links:
// the repair writes none of them, and says it removed the stale ones.
TEST(PlantedLinks, RepairWritesThroughNoTemporaryOrBackupName) {
  for (Aim aim : kAims) {
    test_support::CurrentTempDir dir;
    const std::string outside = dir.Path() + "/outside";
    fs::create_directory(outside);
    safety::WriteDatabase(kSoftware, safety::SampleSlots(kSoftware, 40, 4));
    BreakFreeChain();
    std::remove("qelS.IXN");
    const auto records = safety::RecordsInUse(kSoftware);
    std::vector<PlantedTarget> targets;
    for (const char* name : {"qelS.DAT.rebuild-tmp", "qelS.IXN.rebuild-tmp"}) {
      targets.push_back(Plant(aim, outside, name));
    }
    const std::time_t now = std::time(nullptr);
    for (int second = 0; second < 5; ++second) {
      targets.push_back(Plant(aim, outside, "qelS.DAT.bak-" + BackupStampAt(now + second)));
    }
    const ToolRun run = safety::RunTool({"--repair"});
    SCOPED_TRACE(run.output);
    EXPECT_EQ(run.code, check::kRepaired);
    for (const PlantedTarget& target : targets) ExpectUnchanged(target);
    EXPECT_NE(run.output.find("removed: qelS.DAT.rebuild-tmp, a temporary file left by an "
                              "interrupted repair"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(fs::symlink_status("qelS.IXN.rebuild-tmp")));
    EXPECT_NE(run.output.find("backup written: qelS.DAT.bak-"), std::string::npos);
    EXPECT_TRUE(repair::CheckDatabase(kSoftware).Clean());
    EXPECT_EQ(safety::RecordsInUse(kSoftware), records);
  }
}

// The same at start-up after an unclean end: the recovery removes the
// planted temporaries without following them and says so.
TEST(PlantedLinks, RecoveryRemovesPlantedTemporariesUnfollowed) {
  for (Aim aim : kAims) {
    test_support::CurrentTempDir dir;
    const std::string outside = dir.Path() + "/outside";
    fs::create_directory(outside);
    safety::WriteDatabase(kSoftware, safety::SampleSlots(kSoftware, 20, 3));
    std::vector<std::string> notices;
    ASSERT_TRUE(repair::PrepareForWriting(kSoftware, &notices).Ready());
    repair::AbandonWriting();  // the program dies
    BreakFreeChain();
    const PlantedTarget data = Plant(aim, outside, "qelS.DAT.rebuild-tmp");
    const PlantedTarget index = Plant(aim, outside, "qels.ixc.rebuild-tmp-Ab12Cd");
    const repair::OpenResult result = repair::PrepareForWriting(kSoftware, &notices);
    ASSERT_TRUE(result.Ready()) << result.Message;
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "Removed 2 temporary files left by an interrupted repair",
                           "Recovered after an unclean end: free chain rebuilt, no record lost"}));
    ExpectUnchanged(data);
    ExpectUnchanged(index);
    EXPECT_TRUE(repair::CheckDatabase(kSoftware).Clean());
    repair::FinishWriting(kSoftware);
  }
}

// A new database is never made through a link, and a lock file that is a
// link is neither followed nor taken.
TEST(PlantedLinks, NewDatabaseAndLockFileRefuseLinks) {
  struct Case {
    std::string name;
    std::string message;  // after the name
  };
  const std::vector<Case> cases = {
      {"qelS.IXC", " is a symbolic link: no new database is made through a link"},
      {"qelS.ixA", " is a symbolic link: no new database is made through a link"},
      {"qelS.LCK",
       " is not a regular file (a link, pipe, directory or device)"},
  };
  for (Aim aim : kAims) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      test_support::CurrentTempDir dir;
      const std::string outside = dir.Path() + "/outside";
      fs::create_directory(outside);
      const PlantedTarget target = Plant(aim, outside, c.name);
      std::vector<std::string> notices;
      const repair::OpenResult result = repair::PrepareForWriting(kSoftware, &notices);
      EXPECT_FALSE(result.Ready());
      // A link to nothing under an index name is a link to nothing first.
      const std::string expected =
          aim == Aim::kNothing && c.name != "qelS.LCK"
              ? c.name + " is a symbolic link to nothing, not a file"
          : aim == Aim::kDirectory && c.name != "qelS.LCK"
              ? c.name + " is a symbolic link to a directory, not a file"
              : c.name + c.message;
      EXPECT_EQ(result.Message, expected) << target.label;
      ExpectUnchanged(target);
      EXPECT_FALSE(test_support::FileExists("qelS.DAT"));
    }
  }
}

// A data file under a link that names something else than a data file of
// this database (here the user's file) is refused, never "repaired" into
// one; a link to nothing and a link to a directory are refused by name.
TEST(PlantedLinks, DataNameLinkedToSomethingElseIsRefused) {
  const std::map<Aim, std::string> messages = {
      {Aim::kUsersFile, "qelS.DAT: a link to a file not of this database; not repaired"},
      {Aim::kNothing, "qelS.DAT is a symbolic link to nothing, not a file"},
      {Aim::kDirectory, "qelS.DAT is a symbolic link to a directory, not a file"},
  };
  for (Aim aim : kAims) {
    test_support::CurrentTempDir dir;
    const std::string outside = dir.Path() + "/outside";
    fs::create_directory(outside);
    const PlantedTarget target = Plant(aim, outside, "qelS.DAT");
    std::vector<std::string> notices;
    const repair::OpenResult result = repair::PrepareForWriting(kSoftware, &notices);
    EXPECT_FALSE(result.Ready());
    EXPECT_EQ(result.Message, messages.at(aim));
    ExpectUnchanged(target);
    const ToolRun run = safety::RunTool({"--repair"});
    EXPECT_EQ(run.code, check::kProblems) << run.output;
    ExpectUnchanged(target);
    repair::AbandonWriting();
  }
}

// Files kept on another disk through links: the check reads them there and
// the repair mends them there, leaving the links as they are.
TEST(LinkedDataSet, RepairMendsTheFilesTheLinksName) {
  test_support::CurrentTempDir dir;
  const std::string elsewhere = dir.Path() + "/elsewhere";
  fs::create_directory(elsewhere);
  fs::create_directory("data");
  ASSERT_EQ(chdir("data"), 0);
  safety::WriteDatabase(kSoftware, safety::SampleSlots(kSoftware, 60, 5));
  BreakFreeChain();
  Bytes index = ReadFileBytes("qelS.IXN");
  index.pop_back();  // a partial last page
  test_support::WriteFile("qelS.IXN", index);
  const auto records = safety::RecordsInUse(kSoftware);
  std::vector<std::string> names{kSoftware.DataFileName};
  for (const auto& layout : kSoftware.Indexes) names.push_back(layout.FileName);
  for (const std::string& name : names) {
    fs::rename(name, elsewhere + "/" + name);
    fs::create_symlink(elsewhere + "/" + name, name);
  }
  const ToolRun run = safety::RunTool({"--repair"});
  EXPECT_EQ(run.code, check::kRepaired) << run.output;
  for (const std::string& name : names) {
    EXPECT_TRUE(fs::is_symlink(name)) << name;
    EXPECT_EQ(fs::read_symlink(name), elsewhere + "/" + name);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(elsewhere + "/" + name))) << name;
  }
  EXPECT_TRUE(repair::CheckDatabase(kSoftware).Clean());
  EXPECT_EQ(safety::RecordsInUse(kSoftware), records);
  // Nothing but the backups was added beside the links, nothing at all
  // beside the files they name.
  int backups = 0;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.find(".bak-") != std::string::npos) {
      ++backups;
    } else {
      EXPECT_TRUE(entry.is_symlink()) << name;
    }
  }
  EXPECT_EQ(backups, 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 4);
  ASSERT_EQ(chdir(".."), 0);
}

}  // namespace
