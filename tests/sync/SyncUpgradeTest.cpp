// A mirror made by a qel before row fingerprints (version 1 of the tables:
// no row_fingerprint) is converted in place by the next sync: the column
// added, the version raised, every row of the site compared in full once and
// given its fingerprint, nothing reported as changed that is not; a dry run
// converts nothing; the sync after writes nothing at all.
#include <gtest/gtest.h>

#include "tests/support/PgServer.h"
#include "tests/sync/SyncSupport.h"

namespace {

// The tables as the first version made them: the same columns without the
// fingerprint (a dropped column is invisible to every query).
void MakeVersion1(test_support::PgServer& server) {
  server.Sql(
      "ALTER TABLE qel_software DROP COLUMN row_fingerprint; ALTER TABLE qel_hardware DROP COLUMN row_fingerprint; "
      "UPDATE qel_schema SET version = 1");
}

// Every column of every row but the fingerprint (synced_at too).
std::string RowsWithoutFingerprints(mirror::PgSession& session) {
  std::string rows;
  for (const char* table : {"qel_software", "qel_hardware"}) {
    rows += session
                .Exec(std::string("SELECT md5(string_agg(c, ',' ORDER BY c)) FROM (SELECT (to_jsonb(t) - "
                                  "'row_fingerprint')::text AS c FROM ") +
                      table + " t) AS r")
                .Text(0, 0);
  }
  return rows;
}

TEST(SyncUpgrade, AVersion1MirrorIsConvertedAndFingerprintedOnce) {
  test_support::PgServer server;
  const std::string to = server.Conninfo();
  const std::string a = synctest::MakeSite("FERNGROVE DEPOT", 200, 100);
  const std::string b = synctest::MakeSite("HOLLOWAY YARD", 90, 140);
  ASSERT_EQ(synctest::Sync(a, to).status, 0);
  ASSERT_EQ(synctest::Sync(b, to).status, 0);
  MakeVersion1(server);
  mirror::PgSession session;
  synctest::Connect(session, to);
  const std::string version1 = synctest::Fingerprint(session);

  e2e::RunResult dry = synctest::Sync(a, to, {"--dry-run"});
  EXPECT_EQ(dry.status, 1) << dry.err;
  EXPECT_EQ(dry.out,
            "qel_software: 192 records; nothing to change (fingerprints would be recorded for 192 rows)\n"
            "qel_hardware: 100 records; nothing to change (fingerprints would be recorded for 100 rows)\n"
            "Nothing changed: the server already holds site FERNGROVE DEPOT as this data set has it\n");
  EXPECT_EQ(synctest::Fingerprint(session), version1);

  const std::string rows = RowsWithoutFingerprints(session);
  e2e::RunResult converted = synctest::Sync(a, to);
  EXPECT_EQ(converted.status, 1) << converted.err;
  EXPECT_EQ(converted.out,
            "qel_software: 192 records; nothing to change (fingerprints recorded for 192 rows)\n"
            "qel_hardware: 100 records; nothing to change (fingerprints recorded for 100 rows)\n"
            "Nothing changed: the server already holds site FERNGROVE DEPOT as this data set has it\n");
  EXPECT_EQ(session.Exec("SELECT version FROM qel_schema").Text(0, 0), "2");
  // Only the fingerprints were written: every other column as it was.
  const auto withoutFingerprint = [&](const char* site) {
    return session
        .Exec("SELECT (SELECT count(*) FROM qel_software WHERE site = $1 AND row_fingerprint IS NULL) + "
              "(SELECT count(*) FROM qel_hardware WHERE site = $1 AND row_fingerprint IS NULL)",
              {site})
        .Text(0, 0);
  };
  EXPECT_EQ(withoutFingerprint("FERNGROVE DEPOT"), "0");
  EXPECT_NE(withoutFingerprint("HOLLOWAY YARD"), "0");
  EXPECT_EQ(RowsWithoutFingerprints(session), rows);
  synctest::ExpectMirrors(session, "FERNGROVE DEPOT", a);

  const std::string after = synctest::Fingerprint(session);
  e2e::RunResult again = synctest::Sync(a, to);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out,
            "qel_software: 192 records; nothing to change\n"
            "qel_hardware: 100 records; nothing to change\n"
            "Nothing changed: the server already holds site FERNGROVE DEPOT as this data set has it\n");
  EXPECT_EQ(synctest::Fingerprint(session), after);

  // The other site's rows are fingerprinted by its own next sync.
  EXPECT_EQ(synctest::Sync(b, to).status, 1);
  EXPECT_EQ(withoutFingerprint("HOLLOWAY YARD"), "0");
  EXPECT_EQ(RowsWithoutFingerprints(session), rows);
  synctest::ExpectMirrors(session, "HOLLOWAY YARD", b);
}

}  // namespace
