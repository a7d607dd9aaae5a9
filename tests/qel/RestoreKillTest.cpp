// A restore over an existing data set killed with SIGKILL at random moments:
// after the next start's recovery the directory holds the old set or the
// new one, whole (QEL.CFG and both databases from the same set).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "repair/DatabaseCheck.h"
#include "repair/Recovery.h"
#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "tests/qel/SampleSets.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

using qeltest::kSetFiles;
using qeltest::MakeSampleSet;
using qeltest::SetFileBytes;

// Each round restores over the old set, kills qel after a random delay, runs the recovery a writer
// runs first, and compares all nine files with byte copies taken beforehand. Comparing whole sets
// is what exposes a mixture, since every single file could be valid on its own.
TEST(QelRestoreKill, OldSetOrNewSetAfterTheNextStart) {
  const std::string newSet = MakeSampleSet("NEW SITE", 900, 700);
  const std::string store = test_support::MakeTempDirectory("e2e");
  ASSERT_EQ(qeltest::Qel(newSet, {"backup", "-o", store + "/new.tar.gz"}).status, 0);
  const std::string oldSet = MakeSampleSet("OLD SITE", 300, 200);
  const auto oldFiles = SetFileBytes(oldSet), newFiles = SetFileBytes(newSet);
  const std::string archive = store + "/new.tar.gz";

  // The child replaces itself with qel, so the pid returned is qel's own and SIGKILL hits it
  // directly. The failure paths use _exit, which keeps the forked copy from flushing the test
  // program's buffers or running its exit handlers.
  auto start = [&](const std::string& dir) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
      setenv("TMPDIR", store.c_str(), 1);  // its unpacked copies, left by a kill, stay in the test's directory
      execl(QEL_PATH, QEL_PATH, "restore", "--force", archive.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
  const std::string dir = test_support::MakeTempDirectory("e2e");
  auto reset = [&] {
    // A killed run can leave files beside the nine of the set, so the directory is emptied first;
    // otherwise one round's leftovers would carry over into the next.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry.path());
    for (std::size_t i = 0; i < kSetFiles.size(); ++i) test_support::WriteFile(dir + "/" + kSetFiles[i], oldFiles[i]);
  };
  reset();
  auto began = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(start(dir), &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(SetFileBytes(dir), newFiles);
  // Twice the time of one undisturbed restore: if that took 50 ms, delays run from 0 to 100 ms, so
  // kills fall before, during and after the replacement.
  const long windowUs = 2 * std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - began).count();

  std::mt19937 random(1224);
  int olds = 0, news = 0;
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE(run);
    reset();
    const pid_t pid = start(dir);
    usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, windowUs)(random)));
    // A child that has already finished stays a zombie until waitpid, so its pid cannot have
    // passed to another process and the signal does no harm.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    entry_test::InDirectory(dir, [&] {
      for (const records::DatabaseLayout* db : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
        std::vector<std::string> notices;
        ASSERT_TRUE(repair::PrepareForWriting(*db, &notices).Ready());
        repair::FinishWriting(*db);
      }
    });
    const auto now = SetFileBytes(dir);
    EXPECT_TRUE(now == oldFiles || now == newFiles) << "a mixture of the two sets";
    (now == oldFiles ? olds : news) += 1;
  }
  // Both outcomes must occur, or the kills all fell on one side of the switch and the rounds
  // showed little.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

}  // namespace
