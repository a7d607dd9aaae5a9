// qel sync of a journaled data set: its entries in qel_history, one row per
// changed field with its old and new text, each entry sent once; a data set
// without a journal leaves no such table.
#include <gtest/gtest.h>

#include "mirror/PgSession.h"
#include "tests/e2e/Harness.h"
#include "tests/support/PgServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"
#include "tests/sync/SyncSupport.h"

namespace {

using synctest::Sync;

// The program's path goes in front because `args` is the whole command line. The run takes place
// in `dir`, so a file name such as u.csv is relative to the data set.
e2e::RunResult Qel(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), QEL_PATH);
  return e2e::RunWithoutTerminal(args, dir);
}

// A NULL in one column would make the whole || chain NULL, so a row that equals its expected text
// has every column set.
std::vector<std::string> HistoryRows(mirror::PgSession& session) {
  mirror::PgResult rows = session.Exec(
      "SELECT site || ' ' || db || ' ' || entry || ' ' || action || ' ' || code || ' ' || field || '|' || old || "
      "'|' || new FROM qel_history ORDER BY db, entry, field");
  std::vector<std::string> out;
  for (int i = 0; i < rows.Rows(); ++i) out.push_back(rows.Text(i, 0));
  return out;
}

TEST(SyncHistory, JournalEntriesAreMirroredOncePerChangedField) {
  test_support::PgServer server;
  const std::string dir = synctest::MakeSite("QUILLON MILL", 3, 0);
  mirror::PgSession session;
  ASSERT_EQ(Sync(dir, server.Conninfo()).status, 0);
  synctest::Connect(session, server.Conninfo());
  // to_regclass gives NULL for a name that does not exist, where a query on the table itself would
  // fail.
  EXPECT_EQ(session.Exec("SELECT to_regclass('qel_history') IS NULL").Text(0, 0), "t");

  ASSERT_EQ(Qel(dir, {"journal", "on", "--db", "software"}).status, 0);
  test_support::WriteFile(dir + "/u.csv", "DEPT SER NUM,DEPT\nC0001,Kiln\n");
  ASSERT_EQ(Qel(dir, {"import", "--update", "u.csv"}).status, 0);
  const e2e::RunResult first = Sync(dir, server.Conninfo());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("qel_history: 2 journal entries added\n"), std::string::npos) << first.out;
  // The sample record's own DEPT text is read back, not written out here; the check against Kiln
  // below makes sure the update really changed it.
  const mirror::PgResult old = session.Exec("SELECT old FROM qel_history WHERE entry = 2");
  ASSERT_EQ(old.Rows(), 1);
  const std::vector<std::string> expected = {"QUILLON MILL software 1 on  ||",
                                             "QUILLON MILL software 2 update C0001 DEPT|" + old.Text(0, 0) + "|Kiln"};
  EXPECT_EQ(HistoryRows(session), expected);
  EXPECT_NE(old.Text(0, 0), "Kiln");

  const std::string before = synctest::Fingerprint(session);
  const e2e::RunResult again = Sync(dir, server.Conninfo());
  // Status 1 is a sync that found nothing to change; the equal fingerprint shows that no row was
  // even rewritten with the same values.
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_NE(again.out.find("qel_history: no new journal entries\n"), std::string::npos) << again.out;
  EXPECT_EQ(synctest::Fingerprint(session), before);

  test_support::WriteFile(dir + "/v.csv", "DEPT SER NUM,DEPT\nC0001,Forge\n");
  ASSERT_EQ(Qel(dir, {"import", "--update", "v.csv"}).status, 0);
  ASSERT_EQ(Sync(dir, server.Conninfo()).status, 0);
  const std::vector<std::string> rows = HistoryRows(session);
  // Three rows mean that entries 1 and 2 were not sent again, and back() needs a vector that is
  // not empty.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.back(), "QUILLON MILL software 3 update C0001 DEPT|Kiln|Forge");
  test_support::RemoveDirectory(dir);
}

}  // namespace
