// Two sites' syncs into one database take turns. While one sync holds its
// turn (held up by a lock another session has on the hardware table), the
// other site's sync says after a few seconds whom it waits for, and gives
// up after the bound its --wait gives, having changed nothing; once the
// first is through, the second goes through too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/PgServer.h"
#include "tests/support/WholeFiles.h"
#include "tests/sync/SyncSupport.h"

namespace {

TEST(SyncWait, ASyncWaitingForAnotherSaysSoAndGivesUpAtItsBound) {
  test_support::PgServer server;
  const std::string to = server.Conninfo();
  const std::string first = synctest::MakeSite("FERNGROVE DEPOT", 300, 200);
  const std::string second = synctest::MakeSite("HOLLOWAY YARD", 120, 80);
  ASSERT_EQ(synctest::Sync(second, to).status, 0);
  mirror::PgSession watcher, blocker;
  synctest::Connect(watcher, to);
  synctest::Connect(blocker, to);
  // Lets the tables be read, not written: the first site's sync waits with
  // its turn held, and the fingerprint below can still read every table.
  blocker.Exec("BEGIN");
  blocker.Exec("LOCK TABLE qel_hardware IN SHARE MODE");
  const std::string errFile = first + "/../" + std::to_string(getpid()) + "-first.err";
  const pid_t held = synctest::StartSync(first, to, errFile);
  ASSERT_TRUE(synctest::WaitForSync(watcher, "wait_event_type = 'Lock'"));
  const std::string holder =
      "another sync into this database (server process " +
      watcher.Exec("SELECT pid FROM pg_stat_activity WHERE application_name = 'qel sync'").Text(0, 0) +
      " of role qel, since ";
  const std::string before = synctest::Fingerprint(watcher);

  struct Case {
    const char* Wait;
    bool SaysItWaits;  // the bound is past the few seconds after which a waiting sync says so
  };
  for (const Case& c : {Case{"6", true}, Case{"0", false}}) {
    SCOPED_TRACE(c.Wait);
    e2e::RunResult run = synctest::Sync(second, to, {"--wait", c.Wait});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::string bound = std::string(c.Wait) + " s";
    std::string expected;
    const std::size_t since = run.err.find(holder);
    ASSERT_NE(since, std::string::npos) << run.err;
    // The time the holder's transaction began, as HH:MM:SS.
    const std::string started = run.err.substr(since + holder.size(), 8);
    if (c.SaysItWaits) {
      expected += "qel sync: waiting for " + holder + started + ") to finish; giving up after " + bound +
                  " (--wait)\n";
    }
    expected += "qel sync: gave up after " + bound + " waiting for " + holder + started + ") to finish (--wait " +
                c.Wait + "); nothing was changed\n";
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(synctest::Fingerprint(watcher), before);
  }

  blocker.Exec("ROLLBACK");
  int status = 0;
  waitpid(held, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test_support::ReadFile(errFile);
  std::remove(errFile.c_str());
  synctest::ExpectMirrors(watcher, "FERNGROVE DEPOT", first);
  // Its turn free again, the second site's sync goes through (and finds
  // its rows as they were).
  EXPECT_EQ(synctest::Sync(second, to, {"--wait", "60"}).status, 1);
  synctest::ExpectMirrors(watcher, "HOLLOWAY YARD", second);
}

}  // namespace
