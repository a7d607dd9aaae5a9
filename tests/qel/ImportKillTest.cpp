// An import killed with SIGKILL at random moments: after the next start's
// recovery the database holds either all the rows or none, and passes the
// checks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>

#include "records/DatabaseLayout.h"
#include "repair/DatabaseCheck.h"
#include "repair/Recovery.h"
#include "tests/entry/E2eSupport.h"
#include "tests/safety/Fixture.h"
#include "tests/support/WholeFiles.h"

namespace {

// Each run puts the same small database back, starts an import in a child process, kills it after
// a random delay, then opens and checks the database as a later program start would. One import
// first runs to its end unkilled, and its duration sets the range of the delays. Names() lists the
// files in one fixed order, so the saved bytes and the names share an index. StartImport() uses
// relative names, so it has to be called inside InDirectory.
const records::DatabaseLayout& Db() { return records::SoftwareLayout(); }

std::vector<std::string> Names() {
  std::vector<std::string> names{Db().DataFileName};
  for (const records::IndexLayout& index : Db().Indexes) names.push_back(index.FileName);
  return names;
}

pid_t StartImport() {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(QEL_PATH, QEL_PATH, "import", "in.csv", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and the buffered output copied
    // from the test process, and 127 makes the timing import fail its status check.
    _exit(127);
  }
  return pid;
}

TEST(QelImportKill, AllRowsOrNoneAfterTheNextStart) {
  constexpr int kStored = 50, kRows = 300, kRuns = 100;
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  entry_test::InDirectory(dir, [&] {
    safety::WriteDatabase(Db(), safety::SampleSlots(Db(), kStored, 4));
    std::ofstream csv("in.csv", std::ios::binary);
    csv << "DEPT SER NUM,DEPT,ASDP NUMBER,SOFTWARE TITLE\r\n";
    for (int i = 0; i < kRows; ++i) csv << "N-" << i << ",dept " << i % 9 << ",a-" << i % 13 << ",Title " << i << "\r\n";
  });
  // Integer division: 50 / 4 is 12, so 38 records are in use before the import and 338 after a
  // whole one.
  const int storedInUse = kStored - kStored / 4;
  std::vector<safety::Bytes> original;
  entry_test::InDirectory(dir, [&] {
    for (const std::string& name : Names()) original.push_back(test_support::ReadFileBytes(name));
  });

  // How long an import takes here and now; kills fall within twice that.
  auto started = std::chrono::steady_clock::now();
  int status = 0;
  entry_test::InDirectory(dir, [&] { waitpid(StartImport(), &status, 0); });
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const auto whole = std::chrono::steady_clock::now() - started;
  const long windowUs = std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 2;

  std::mt19937 random(20261224);
  int none = 0, all = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    entry_test::InDirectory(dir, [&] {
      for (std::size_t i = 0; i < original.size(); ++i) test_support::WriteFile(Names()[i], original[i]);
      const pid_t pid = StartImport();
      usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, windowUs)(random)));
      kill(pid, SIGKILL);
      // The child stays a zombie until this wait, so the kill above cannot hit a reused pid even
      // if the import had already ended. Recovery must not begin while the import could still
      // write.
      waitpid(pid, &status, 0);

      // The next start of an entry program.
      std::vector<std::string> notices;
      repair::OpenResult opened = repair::PrepareForWriting(Db(), &notices);
      // A failed ASSERT leaves only this lambda; the loop goes on with the next run.
      ASSERT_TRUE(opened.Ready()) << opened.Message;
      repair::FinishWriting(Db());
      repair::DatabaseCheck check = repair::CheckDatabase(Db());
      EXPECT_EQ(check.Problems(), std::vector<std::string>{});
      const std::size_t inUse = check.DataFile.InUse.size();
      EXPECT_TRUE(inUse == storedInUse || inUse == storedInUse + kRows) << inUse;
      (inUse == storedInUse ? none : all) += 1;
      EXPECT_FALSE(test_support::FileExists(std::string(Db().DataFileName) + ".qel-new"));
    });
  }
  // The kills fell on both sides of the moment the import counts as made.
  EXPECT_GT(none, 0);
  EXPECT_GT(all, 0);
  std::system(("rm -rf " + e2e::ShellQuote(dir)).c_str());
}

}  // namespace
