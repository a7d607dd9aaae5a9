// A big site after small ones: the tables hold a small site's rows and
// statistics as autovacuum left them; the big site's first sync loads
// 100,000 records straight in. The table's statistics then count them, and
// the syncs after it (unchanged, then changed) each keep to a bound the
// server enforces: every statement under a minute, which the plan stale
// statistics led to (a nested-loop anti-join, minutes long) is far past and
// a sync of 100,000 records on two busy cores far within.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/entry/E2eSupport.h"
#include "tests/support/PgServer.h"
#include "tests/sync/SyncSupport.h"

namespace {

constexpr int kBigSite = 100000;

void WriteBigSite(const std::string& dir, int deleteEvery) {
  entry_test::InDirectory(dir, [&] {
    safety::WriteDatabase(records::SoftwareLayout(),
                          synctest::SiteRecords(records::SoftwareLayout(), kBigSite, deleteEvery, 0));
    safety::WriteDatabase(records::HardwareLayout(),
                          synctest::SiteRecords(records::HardwareLayout(), 3000, deleteEvery, 0));
  });
}

// The rows of `table` the planner counts, against the rows there are.
void ExpectStatisticsCount(mirror::PgSession& session, const std::string& table) {
  const double counted =
      std::stod(session.Exec("SELECT reltuples FROM pg_class WHERE oid = $1::regclass", {table}).Text(0, 0));
  const double there = std::stod(session.Exec("SELECT count(*) FROM " + table).Text(0, 0));
  EXPECT_GE(counted, 0.9 * there) << table;
  EXPECT_LE(counted, 1.1 * there) << table;
}

TEST(SyncScale, ABigSitesSyncsKeepToTheirBoundAfterItsFirst) {
  test_support::PgServer server;
  const std::string to = server.Conninfo();
  const std::string small = synctest::MakeSite("HOLLOWAY YARD", 200, 100);
  ASSERT_EQ(synctest::Sync(small, to).status, 0);
  server.Sql("ANALYZE");
  const std::string big = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  WriteBigSite(big, 7);
  e2e::RunResult first = synctest::Sync(big, to);
  ASSERT_EQ(first.status, 0) << first.err;
  mirror::PgSession session;
  synctest::Connect(session, to);
  ExpectStatisticsCount(session, "qel_software");
  ExpectStatisticsCount(session, "qel_hardware");

  setenv("PGOPTIONS", "-c statement_timeout=60s", 1);
  e2e::RunResult unchanged = synctest::Sync(big, to);
  EXPECT_EQ(unchanged.status, 1) << unchanged.err;
  EXPECT_TRUE(unchanged.out.ends_with("Nothing changed: the server already holds site FERNGROVE DEPOT as this "
                                      "data set has it\n"))
      << unchanged.out;
  // Other records deleted: rows removed, and slots reused with new codes.
  WriteBigSite(big, 5);
  e2e::RunResult changed = synctest::Sync(big, to);
  unsetenv("PGOPTIONS");
  ASSERT_EQ(changed.status, 0) << changed.err;
  synctest::ExpectMirrors(session, "FERNGROVE DEPOT", big);
  synctest::ExpectMirrors(session, "HOLLOWAY YARD", small);
}

}  // namespace
