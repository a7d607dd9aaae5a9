// Something other than a journal under QEL.RPL (a link to nothing, to a
// file or to a directory, a pipe), or a file there too long to be one:
// qelcheck and qel check give the same verdict with one line that says what
// it is, the commands that write and the entry programs refuse with that
// line, and nothing is left behind by any of them (no marker either).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace fs = std::filesystem;

// Every name in `dir` with its kind, and the bytes of each plain file (a
// pipe is never opened).
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const fs::file_status status = fs::symlink_status(entry.path());
    std::string& value = names[entry.path().filename().string()];
    if (fs::is_symlink(status)) {
      value = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      value = test_support::ReadFileIfAny(entry.path().string());
    } else {
      value = "kind " + std::to_string(static_cast<int>(status.type()));
    }
  }
  return names;
}

struct Planted {
  std::string name;
  std::function<void(const std::string& dir)> plant;
  std::string what;  // how the message names it
};

TEST(JournalNotAFile, OneVerdictOneLineNothingLeft) {
  const std::vector<Planted> planted = {
      {"a link to nothing", [](const std::string& dir) { fs::create_symlink("nowhere", dir + "/QEL.RPL"); },
       "is a symbolic link to nothing"},
      {"a pipe", [](const std::string& dir) { ASSERT_EQ(mkfifo((dir + "/QEL.RPL").c_str(), 0644), 0); },
       "is a pipe"},
      {"a link to a file",
       [](const std::string& dir) {
         test_support::WriteFile(dir + "/notes.txt", std::string("qel replacement 1\nend\n"));
         fs::create_symlink("notes.txt", dir + "/QEL.RPL");
       },
       "is a symbolic link to a file"},
      {"a link to a directory",
       [](const std::string& dir) {
         fs::create_directory(dir + "/archive");
         fs::create_symlink("archive", dir + "/QEL.RPL");
       },
       "is a symbolic link to a directory"},
  };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    const std::string dir = entry_test::MakeDataSetDirectory("BRACKEN FIELDS", 1);
    entry_test::InDirectory(dir, [] {
      safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), 12, 2));
    });
    test_support::WriteFile(dir + "/in.csv", std::string("DEPT SER NUM,DEPT,ASDP NUMBER\nS-1,acct,a-1\n"));
    p.plant(dir);
    const auto before = Snapshot(dir);
    const std::string line = "QEL.RPL " + p.what + ", not the journal an interrupted import or restore leaves; remove it";

    std::map<std::string, std::string> verdicts;
    for (const bool repairing : {false, true}) {
      std::vector<std::string> checker = {QELCHECK_PATH};
      std::vector<std::string> viaQel = {"check"};
      if (repairing) {
        checker.push_back("--repair");
        viaQel.push_back("--repair");
      }
      const e2e::RunResult own = e2e::RunWithoutTerminal(checker, dir);
      const e2e::RunResult qel = qeltest::Qel(dir, viaQel);
      EXPECT_EQ(own.status, 2) << own.out;
      EXPECT_EQ(qel.status, 2) << qel.out << qel.err;
      EXPECT_TRUE(own.out.starts_with("problem: " + line + "\n")) << own.out;
      EXPECT_TRUE(own.out.ends_with("qelcheck: problems remain\n")) << own.out;
      std::string spokenAsQelcheck = qel.out;
      spokenAsQelcheck.replace(spokenAsQelcheck.rfind("qel check: "), 10, "qelcheck:");
      EXPECT_EQ(spokenAsQelcheck, own.out) << "the same verdict";
      EXPECT_EQ(Snapshot(dir), before) << (repairing ? "with --repair" : "without --repair");
    }
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"import", "in.csv"}, {"backup"}, {"undelete", "C0001"}}) {
      SCOPED_TRACE(command.front());
      const e2e::RunResult run = qeltest::Qel(dir, command);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "qel " + command.front() + ": refused: " + line + "\n");
      EXPECT_EQ(Snapshot(dir), before);
    }
    {
      e2e::Session program("exec " + e2e::ShellQuote(SOFTWARE_DB_PATH), {.directory = dir, .keepPane = true});
      EXPECT_EQ(program.WaitForExit(), 0);
      // The line, wrapped at the 80th column (where a blank may go).
      auto letters = [](std::string text) {
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
        return text;
      };
      EXPECT_NE(letters(program.Screen()).find(letters(line)), std::string::npos) << program.Screen();
    }
    EXPECT_EQ(Snapshot(dir), before) << "the entry program's start";
    fs::remove_all(dir);
  }
}

// A plain file under the name that is longer than any journal is not read
// whole: it counts as a damaged journal.
TEST(JournalNotAFile, AJournalLongerThanAnyIsDamagedAndNotRead) {
  const std::string dir = entry_test::MakeDataSetDirectory("BRACKEN FIELDS", 1);
  entry_test::InDirectory(dir, [] {
    safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), 12, 2));
  });
  test_support::WriteFile(dir + "/QEL.RPL", "qel replacement 1\n" + std::string(1 << 20, 'x') + "\nend\n");
  const auto before = Snapshot(dir);
  const e2e::RunResult run = qeltest::Qel(dir, {"check", "--repair"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "qel check: refused: An interrupted import or restore cannot be completed (QEL.RPL)\n");
  EXPECT_EQ(Snapshot(dir), before) << "no marker left";
  fs::remove_all(dir);
}

}  // namespace
