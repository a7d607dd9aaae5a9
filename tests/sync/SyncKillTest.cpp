// A sync of 100,000 records cut off in the middle, when it has copied and
// applied the software records and waits to change the hardware table,
// which another session holds locked: the sync killed, ended by SIGTERM, or
// the server stopped as by a crash. The tables stay as they were, and the
// next sync completes. A killed or ended sync leaves no work of its own on
// the server even while the lock it waited for is still held: another
// site's sync goes through at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/entry/E2eSupport.h"
#include "tests/support/PgServer.h"
#include "tests/support/WholeFiles.h"
#include "tests/sync/SyncSupport.h"

namespace {

enum class Cut { kSyncKilled, kSyncTerminated, kServerStopped };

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
  const pid_t sync = synctest::StartSync(dir, to, errFile);
  ASSERT_TRUE(synctest::WaitForSync(*watcher, "wait_event_type = 'Lock'"));
  int status = 0;
  if (GetParam() != Cut::kServerStopped) {
    const int signal = GetParam() == Cut::kSyncKilled ? SIGKILL : SIGTERM;
    kill(sync, signal);
    waitpid(sync, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    // The server ends the sync's session (cancelled, or found gone) though
    // the lock it waited for is still held, and with it the sync's turn.
    ASSERT_TRUE(synctest::WaitForSync(*watcher, "true", true));
    EXPECT_EQ(watcher->Exec("SELECT 1 FROM pg_locks WHERE locktype = 'advisory'").Rows(), 0);
    const std::string other = entry_test::MakeDataSetDirectory("HOLLOWAY YARD", 1);
    entry_test::InDirectory(other, [&] {
      safety::WriteDatabase(records::SoftwareLayout(), synctest::SiteRecords(records::SoftwareLayout(), 50, 7, 0));
    });
    e2e::RunResult otherSync = synctest::Sync(other, to, {"--wait", "60"});
    EXPECT_EQ(otherSync.status, 0) << otherSync.err;
    blocker->Exec("ROLLBACK");
    EXPECT_EQ(synctest::Fingerprint(*watcher, "HOLLOWAY YARD"), before);
    EXPECT_EQ(watcher->Exec("SELECT count(*) FROM qel_software WHERE site = 'HOLLOWAY YARD'").Text(0, 0),
              std::to_string(safety::RecordsInUse(records::SoftwareLayout(), other).size()));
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

INSTANTIATE_TEST_SUITE_P(Cuts, SyncKill, testing::Values(Cut::kSyncKilled, Cut::kSyncTerminated, Cut::kServerStopped),
                         [](const testing::TestParamInfo<Cut>& info) {
                           switch (info.param) {
                             case Cut::kSyncKilled: return "SyncKilled";
                             case Cut::kSyncTerminated: return "SyncTerminated";
                             case Cut::kServerStopped: break;
                           }
                           return "ServerStopped";
                         });

}  // namespace
