// qel restore --force, qel backup and qel import --update ended by SIGINT,
// SIGTERM or SIGKILL at random moments: a caught signal leaves nothing
// behind (no scratch directory here or in $TMPDIR, no .part, no staged
// copy, no lock marker);
// what a SIGKILL leaves is removed by the next command, which says so; and
// the set is the old one or the new one throughout.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "tests/qel/SampleSets.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace fs = std::filesystem;

using qeltest::kSetFiles;
using qeltest::MakeSampleSet;
using qeltest::SetFileBytes;

// The names in `dir` that are none of the data set's files.
std::vector<std::string> Others(const std::string& dir) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::find(kSetFiles.begin(), kSetFiles.end(), name) == kSetFiles.end()) others.push_back(name);
  }
  std::sort(others.begin(), others.end());
  return others;
}

struct Command {
  const char* Name;
  std::vector<std::string> Args;  // after "qel"
};

TEST(QelInterrupt, RestoreBackupAndImportLeaveNothingBehind) {
  const std::string newSet = MakeSampleSet("NEW SITE", 600, 400);
  const std::string store = test_support::MakeTempDirectory("e2e");
  const std::string archive = store + "/new.tar.gz";
  ASSERT_EQ(qeltest::Qel(newSet, {"backup", "-o", archive}).status, 0);
  const std::string rows = store + "/new.csv";
  ASSERT_EQ(qeltest::Qel(newSet, {"export", "--db", "software", "-o", rows}).status, 0);
  const std::string oldSet = MakeSampleSet("OLD SITE", 300, 200);
  const auto oldFiles = SetFileBytes(oldSet);
  const std::string tmp = test_support::MakeTempDirectory("e2e");
  const std::string dir = test_support::MakeTempDirectory("e2e");

  const std::vector<Command> commands = {
      {"restore --force", {"restore", "--force", archive}},
      {"backup", {"backup", "-o", "saved.tar.gz"}},
      {"import --update", {"import", "--update", rows}},
  };
  auto start = [&](const Command& command) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) {
        _exit(126);
      }
      setenv("TMPDIR", tmp.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(QEL_PATH)};
      for (const std::string& arg : command.Args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(QEL_PATH, argv.data());
      _exit(127);
    }
    return pid;
  };
  auto reset = [&] {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    for (std::size_t i = 0; i < kSetFiles.size(); ++i) test_support::WriteFile(dir + "/" + kSetFiles[i], oldFiles[i]);
  };

  std::mt19937 random(2929);
  for (const Command& command : commands) {
    SCOPED_TRACE(command.Name);
    reset();
    const auto began = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(start(command), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto newFiles = SetFileBytes(dir);  // the set the command makes
    const long windowUs = 2 * std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - began).count();
    for (const int signo : {SIGINT, SIGTERM, SIGKILL}) {
      SCOPED_TRACE(strsignal(signo));
      int caught = 0;
      for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE(run);
        reset();
        const pid_t pid = start(command);
        usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, windowUs)(random)));
        kill(pid, signo);
        waitpid(pid, &status, 0);
        const bool ended = WIFSIGNALED(status);
        ASSERT_TRUE(ended || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        if (ended) {
          EXPECT_EQ(WTERMSIG(status), signo);
        }
        caught += ended ? 1 : 0;
        if (signo != SIGKILL) {
          // Nothing of the command's own is left; a journal it committed
          // stays with the copies it names, for the next start.
          std::vector<std::string> others = Others(dir);
          std::erase_if(others, [](const std::string& name) {
            return name == "QEL.RPL" || name.ends_with(".qel-new") ||
                   name.ends_with(".tar.gz");  // an archive complete (the safety backup, saved.tar.gz)
          });
          EXPECT_EQ(others, std::vector<std::string>{});
          EXPECT_TRUE(fs::is_empty(tmp));
        }
        // The next command takes the locks, removes what a kill left (and
        // says so) and completes or drops the change.
        std::vector<std::string> killLeft;
        for (const std::string& where : {dir, tmp}) {
          for (const auto& entry : fs::directory_iterator(where)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("qel-scratch-") || name.ends_with(".part")) killLeft.push_back(name);
          }
        }
        e2e::RunResult next = qeltest::Qel(dir, {"backup", "-o", "next.tar.gz"});
        EXPECT_EQ(next.status, 0) << next.out << next.err;
        if (!killLeft.empty()) {
          EXPECT_TRUE(next.err.starts_with("qel: Removed what an interrupted qel command left behind: ")) << next.err;
          for (const std::string& name : killLeft) EXPECT_NE(next.err.find(name), std::string::npos) << next.err;
        }
        std::vector<std::string> others = Others(dir);
        std::erase_if(others, [](const std::string& name) { return name.ends_with(".tar.gz"); });
        EXPECT_EQ(others, std::vector<std::string>{});
        EXPECT_TRUE(fs::is_empty(tmp));
        const auto now = SetFileBytes(dir);
        EXPECT_TRUE(now == oldFiles || now == newFiles) << "a mixture of the two sets";
      }
      EXPECT_GT(caught, 0) << "no run was ended by the signal";
    }
  }
  test_support::RemoveDirectory(dir);
  test_support::RemoveDirectory(tmp);
  test_support::RemoveDirectory(store);
}

// What a kill leaves in each instant of making a scratch directory: the
// directory still under its first name (killed before it was locked and
// named), under its name but no longer locked, and a half-written archive.
// The next command removes each and names it; what a running command holds
// stays.
TEST(QelInterrupt, WhatAKillLeavesAtEachStepIsRemovedByTheNextCommand) {
  const std::string dir = MakeSampleSet("SWEPT DEPOT", 3, 3);
  const std::vector<std::string> left = {".qel-making-AbC123", "qel-scratch-DeF456", "old.tar.gz.part"};
  fs::create_directory(dir + "/" + left[0]);
  fs::create_directory(dir + "/" + left[1]);
  test_support::WriteFile(dir + "/" + left[1] + "/qelS.DAT", "half unpacked");
  test_support::WriteFile(dir + "/" + left[2], "half written");
  // One a running command holds (its lock taken) is not touched.
  fs::create_directory(dir + "/qel-scratch-Held01");
  const int held = open((dir + "/qel-scratch-Held01").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  e2e::RunResult next = qeltest::Qel(dir, {"backup", "-o", "next.tar.gz"});
  EXPECT_EQ(next.status, 0) << next.out << next.err;
  EXPECT_TRUE(next.err.starts_with("qel: Removed what an interrupted qel command left behind: ")) << next.err;
  for (const std::string& name : left) {
    EXPECT_NE(next.err.find(name), std::string::npos) << name << ": " << next.err;
    EXPECT_FALSE(fs::exists(dir + "/" + name)) << name;
  }
  EXPECT_TRUE(fs::exists(dir + "/qel-scratch-Held01"));
  EXPECT_EQ(next.err.find("qel-scratch-Held01"), std::string::npos) << next.err;
  close(held);
  test_support::RemoveDirectory(dir);
}

}  // namespace
