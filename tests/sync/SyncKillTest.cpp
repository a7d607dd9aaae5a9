// A sync of 100,000 records cut off in the middle, when it has copied and
// applied the software records and waits to change the hardware table: the
// sync killed, or the server stopped as by a crash. The tables stay as they
// were, and the next sync completes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/entry/E2eSupport.h"
#include "tests/support/PgServer.h"
#include "tests/support/WholeFiles.h"
#include "tests/sync/SyncSupport.h"

namespace {

enum class Cut { kSyncKilled, kServerStopped };

// qel sync started in `dir` without waiting; its standard error to `errFile`.
pid_t StartSync(const std::string& dir, const std::string& to, const std::string& errFile) {
  const pid_t child = fork();
  if (child == 0) {
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(QEL_PATH, QEL_PATH, "sync", "--to", to.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// Waits (two minutes at most) until a session of qel sync is in the state
// `condition` says, or with `gone` until there is no such session.
bool WaitForSync(mirror::PgSession& session, const std::string& condition, bool gone = false) {
  for (int i = 0; i < 6000; ++i) {
    const bool there =
        session.Exec("SELECT 1 FROM pg_stat_activity WHERE application_name = 'qel sync' AND " + condition).Rows() > 0;
    if (there != gone) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void WriteSite(const std::string& dir, int deleteEvery) {
  entry_test::InDirectory(dir, [&] {
    safety::WriteDatabase(records::SoftwareLayout(),
                          synctest::SiteRecords(records::SoftwareLayout(), 100000, deleteEvery, 0));
    safety::WriteDatabase(records::HardwareLayout(),
                          synctest::SiteRecords(records::HardwareLayout(), 2000, deleteEvery, 0));
  });
}

class SyncKill : public testing::TestWithParam<Cut> {};

TEST_P(SyncKill, TablesAsBeforeAndTheNextSyncCompletes) {
  test_support::PgServer server;
  const std::string to = server.Conninfo();
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  WriteSite(dir, 7);
  ASSERT_EQ(synctest::Sync(dir, to).status, 0);
  WriteSite(dir, 3);

  auto watcher = std::make_unique<mirror::PgSession>();
  synctest::Connect(*watcher, to);
  const std::string before = synctest::Fingerprint(*watcher);
  auto blocker = std::make_unique<mirror::PgSession>();
  synctest::Connect(*blocker, to);
  blocker->Exec("BEGIN");
  blocker->Exec("LOCK TABLE qel_hardware IN ACCESS EXCLUSIVE MODE");

  const std::string errFile = dir + "/../" + std::to_string(getpid()) + "-sync.err";
  const pid_t sync = StartSync(dir, to, errFile);
  ASSERT_TRUE(WaitForSync(*watcher, "wait_event_type = 'Lock'"));
  int status = 0;
  if (GetParam() == Cut::kSyncKilled) {
    kill(sync, SIGKILL);
    waitpid(sync, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    blocker->Exec("ROLLBACK");
    EXPECT_EQ(synctest::Fingerprint(*watcher), before);
    // The server ends the killed sync's session once it finds it gone.
    ASSERT_TRUE(WaitForSync(*watcher, "true", true));
  } else {
    // Stopped while the lock still holds the sync back; the sessions go with it.
    server.Stop(true);
    blocker.reset();
    watcher.reset();
    waitpid(sync, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_TRUE(test_support::ReadFile(errFile).starts_with("qel sync: the connection to the server was lost ("))
        << test_support::ReadFile(errFile);
    server.Start();
    watcher = std::make_unique<mirror::PgSession>();
    synctest::Connect(*watcher, to);
    EXPECT_EQ(synctest::Fingerprint(*watcher), before);
  }
  std::remove(errFile.c_str());

  e2e::RunResult next = synctest::Sync(dir, to);
  ASSERT_EQ(next.status, 0) << next.err;
  synctest::ExpectMirrors(*watcher, "FERNGROVE DEPOT", dir);
}

INSTANTIATE_TEST_SUITE_P(Cuts, SyncKill, testing::Values(Cut::kSyncKilled, Cut::kServerStopped),
                         [](const testing::TestParamInfo<Cut>& info) {
                           return info.param == Cut::kSyncKilled ? "SyncKilled" : "ServerStopped";
                         });

}  // namespace
