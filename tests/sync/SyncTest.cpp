// qel sync against a PostgreSQL server of the test's own: two sites
// mirrored field by field, changes made through the kit as the entry
// programs make them mirrored for that site only, an unchanged re-sync that
// writes nothing, a dry run, a site name another data set uses, a read-only
// data set, and the failures each with its words, exit code and nothing
// changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "mirror/PgSession.h"
#include "tests/entry/E2eSupport.h"
#include "tests/safety/Workload.h"
#include "tests/support/PgServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WholeFiles.h"
#include "tests/sync/SyncSupport.h"

namespace {

using synctest::Sync;

// Builds the value expected in qel_sites.data_set: host name, a colon, then the resolved path. The
// buffer is one byte longer than the size passed and starts zeroed, so a name that fills it still
// ends in a zero. canonical throws if the directory does not exist.
std::string Identity(const std::string& dir) {
  char host[HOST_NAME_MAX + 1] = {};
  gethostname(host, sizeof host - 1);
  return std::string(host) + ":" + std::filesystem::canonical(dir).string();
}

// The rows of one site with their row versions: changes when any is written.
std::string SiteDigest(mirror::PgSession& session, const std::string& site) {
  std::string digest;
  for (const char* table : {"qel_software", "qel_hardware"}) {
    // xmin is the transaction that wrote the row version, so rewriting a row with equal values
    // still alters the digest. Ordering inside string_agg keeps it independent of the order in
    // which the server returns rows.
    digest += session
                  .Exec(std::string("SELECT md5(string_agg(xmin::text || t::text, ',' ORDER BY t::text)) FROM ") +
                            table + " t WHERE site = $1",
                        {site})
                  .Text(0, 0);
  }
  return digest;
}

// Runs a seeded workload of the kit on the data set in dir. The current directory belongs to the
// whole process, so it is put back before the status is checked: a failed ASSERT_EQ returns at
// once. That return leaves only this function, not the test that called it.
void Change(const std::string& dir, const records::DatabaseLayout& db, unsigned seed) {
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const int status = safety::RunWorkload({&db, seed, 60, "N"}, [](const std::string&) {});
  std::filesystem::current_path(old);
  ASSERT_EQ(status, 0);
}

TEST(Sync, TwoSitesThenTheirChangesMirroredFieldByField) {
  test_support::PgServer server;
  const std::string to = server.Conninfo();
  const std::string a = synctest::MakeSite("FERNGROVE DEPOT", 200, 100);
  const std::string b = synctest::MakeSite("HOLLOWAY YARD", 90, 140);

  e2e::RunResult first = Sync(a, to);
  // The counts below are of records in the data set, not of the numbers given to MakeSite: 200 and
  // 100 yield 192 software and 100 hardware records here.
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out,
            "qel_software: 192 records; 192 added, 0 changed, 0 removed\n"
            "qel_hardware: 100 records; 100 added, 0 changed, 0 removed\n"
            "Synced site FERNGROVE DEPOT\n");
  ASSERT_EQ(Sync(b, to).status, 0);
  mirror::PgSession session;
  synctest::Connect(session, to);
  // Both sites are compared only after both syncs, so a second sync that disturbed the first
  // site's rows would show here.
  synctest::ExpectMirrors(session, "FERNGROVE DEPOT", a);
  synctest::ExpectMirrors(session, "HOLLOWAY YARD", b);
  EXPECT_EQ(session.Exec("SELECT data_set FROM qel_sites WHERE site = 'HOLLOWAY YARD'").Text(0, 0), Identity(b));
  // Every row carries the time of the sync that wrote it, the site's too.
  EXPECT_EQ(session
                .Exec("SELECT count(*) FROM qel_software t JOIN qel_sites s USING (site) "
                      "WHERE t.synced_at <> s.synced_at")
                .Text(0, 0),
            "0");

  // Unchanged: nothing written, and said so.
  const std::string before = synctest::Fingerprint(session);
  // Exit code 1 stands for "nothing to change", apart from 0 for a sync that changed something. It
  // is no failure, which is why the text goes to standard output.
  e2e::RunResult again = Sync(a, to);
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_EQ(again.out,
            "qel_software: 192 records; nothing to change\n"
            "qel_hardware: 100 records; nothing to change\n"
            "Nothing changed: the server already holds site FERNGROVE DEPOT as this data set has it\n");
  EXPECT_EQ(synctest::Fingerprint(session), before);

  // Adds, updates and deletes as the entry programs make them.
  Change(a, records::SoftwareLayout(), 3);
  Change(a, records::HardwareLayout(), 4);
  // The dry run exits with 0 because there are differences to report. The fingerprint must still
  // equal the one taken before the unchanged re-sync, as neither run may write.
  e2e::RunResult dry = Sync(a, to, {"--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("  + N"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("would be removed"), std::string::npos) << dry.out;
  EXPECT_TRUE(dry.out.ends_with("Dry run: nothing was changed on the server\n")) << dry.out;
  EXPECT_EQ(synctest::Fingerprint(session), before);

  // The whole-database fingerprint cannot serve here, since this sync has to write. The digest
  // covers just the other site's software and hardware rows, row versions included, so even a
  // rewrite with the same values would be noticed.
  const std::string otherSite = SiteDigest(session, "HOLLOWAY YARD");
  e2e::RunResult second = Sync(a, to);
  ASSERT_EQ(second.status, 0) << second.err;
  synctest::ExpectMirrors(session, "FERNGROVE DEPOT", a);
  EXPECT_EQ(SiteDigest(session, "HOLLOWAY YARD"), otherSite);

  // The same check the other way round, with only the hardware of the second site changed.
  Change(b, records::HardwareLayout(), 5);
  ASSERT_EQ(Sync(b, to).status, 0);
  synctest::ExpectMirrors(session, "HOLLOWAY YARD", b);
  synctest::ExpectMirrors(session, "FERNGROVE DEPOT", a);
}

// Two data sets carry the same site name but differ in size and directory, so what tells them
// apart is the identity recorded with the site. The first to sync holds the name, and the second
// gets it only through an explicit --site.
TEST(Sync, ASiteNameAnotherDataSetUsesIsTakenOnlyOnPurpose) {
  test_support::PgServer server;
  const std::string to = server.Conninfo();
  const std::string first = synctest::MakeSite("FERNGROVE DEPOT", 30, 10);
  const std::string copy = synctest::MakeSite("FERNGROVE DEPOT", 12, 40);
  ASSERT_EQ(Sync(first, to).status, 0);
  mirror::PgSession session;
  synctest::Connect(session, to);
  const std::string before = synctest::Fingerprint(session);

  e2e::RunResult refused = Sync(copy, to);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  // The holder's identity comes first in the message and the refused data set's second. Swapping
  // them would tell the user to replace the wrong one.
  EXPECT_EQ(refused.err, "qel sync: refused: the site name FERNGROVE DEPOT is already used on the server by the data "
                         "set " + Identity(first) + "; to sync this data set (" + Identity(copy) +
                         ") in its place, give --site \"FERNGROVE DEPOT\" on purpose; nothing was changed\n");
  EXPECT_EQ(synctest::Fingerprint(session), before);

  // The name given is the one the copy has already. Spelling it out is what turns the refusal into
  // a takeover, after which the site must hold the copy's records and none left from the first
  // data set.
  e2e::RunResult taken = Sync(copy, to, {"--site", "FERNGROVE DEPOT"});
  ASSERT_EQ(taken.status, 0) << taken.err;
  EXPECT_NE(taken.out.find("The site FERNGROVE DEPOT is now synced from this data set (before: " + Identity(first) +
                           ")\n"),
            std::string::npos)
      << taken.out;
  synctest::ExpectMirrors(session, "FERNGROVE DEPOT", copy);

  // Another name of its own, and from then on the copy is that site.
  ASSERT_EQ(Sync(first, to, {"--site", "FERNGROVE ANNEX"}).status, 0);
  synctest::ExpectMirrors(session, "FERNGROVE ANNEX", first);
  // Exit code 1 proves two things: the copy is now the recorded holder and needs no --site, and
  // syncing the first data set under its new name left this site's rows alone.
  EXPECT_EQ(Sync(copy, to).status, 1);
}

TEST(Sync, AReadOnlyDataSetIsOnlyRead) {
  test_support::PgServer server;
  const std::string dir = synctest::MakeSite("FERNGROVE DEPOT", 50, 20);
  // Taken before the rights are changed, to be compared after the run. Equal contents mean that
  // the sync neither altered a file nor left one behind.
  const auto files = entry_test::DirectoryContents(dir);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) chmod(entry.path().c_str(), 0444);
  chmod(dir.c_str(), 0555);
  // As nobody, so that the file rights hold in CI too, which runs as root.
  std::vector<std::string> argv = {QEL_PATH, "sync", "--to", server.Conninfo()};
  // Root is not bound by permission bits, so as root the command is prefixed with setpriv, which
  // drops user, group and supplementary groups. Any other user is held by the bits even on files
  // of their own.
  if (getuid() == 0) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  e2e::RunResult run = e2e::RunWithoutTerminal(argv, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(entry_test::DirectoryContents(dir), files);
  mirror::PgSession session;
  synctest::Connect(session, server.Conninfo());
  synctest::ExpectMirrors(session, "FERNGROVE DEPOT", dir);
  // Without write permission on the directory its entries could not be deleted by an ordinary
  // user, so it is given back once the checks are done.
  chmod(dir.c_str(), 0755);
}

// Beside the real software_db, which holds the database's writer lock: the
// sync only reads, and mirrors what the program has written.
TEST(Sync, WorksBesideARunningEntryProgram) {
  test_support::PgServer server;
  const std::string dir = synctest::MakeSite("FERNGROVE DEPOT", 30, 10);
  // exec replaces the shell with the program, so the exit code awaited at the end is the program's
  // own.
  e2e::Session program("exec " + e2e::ShellQuote(SOFTWARE_DB_PATH), {.directory = dir});
  ASSERT_TRUE(program.WaitForText("   46 records")) << program.Screen();
  // Taken once the program shows its record count, so files it makes while starting are in both
  // snapshots and only what the sync does could make them differ.
  const auto files = entry_test::DirectoryContents(dir);
  e2e::RunResult run = Sync(dir, server.Conninfo());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(entry_test::DirectoryContents(dir), files);
  mirror::PgSession session;
  synctest::Connect(session, server.Conninfo());
  synctest::ExpectMirrors(session, "FERNGROVE DEPOT", dir);
  // The program must still answer its keys and end normally after the sync has read beside it.
  program.Type("Q");
  EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(Sync, FailuresSayWhyAndChangeNothing) {
  test_support::PgServer server;
  server.AddPasswordRole("clerk", "right-horse");
  // clerk owns this database, so the last sync of the test, with the right password, may create
  // its tables there.
  server.Sql("CREATE DATABASE head OWNER clerk");
  server.Sql("CREATE DATABASE taken");
  server.Sql("CREATE TABLE qel_hardware (site text, plant_property_number text, notes text)", "taken");
  const std::string dir = synctest::MakeSite("FERNGROVE DEPOT", 20, 10);
  test_support::TempDir scratch("pgpass");
  const std::string rightPass = scratch.Path("right"), wrongPass = scratch.Path("wrong");
  test_support::WriteFile(rightPass, std::string("*:*:*:clerk:right-horse\n"));
  test_support::WriteFile(wrongPass, std::string("*:*:*:clerk:wrong-horse\n"));
  // An empty password file, named explicitly, keeps libpq from falling back to a ~/.pgpass of
  // whoever runs the test, which might hold a matching entry.
  const std::string emptyPass = scratch.Path("empty");
  test_support::WriteFile(emptyPass, std::string());
  // libpq ignores a password file that group or others can access, so without mode 0600 each case
  // would end as if no password had been found.
  chmod(emptyPass.c_str(), 0600);
  chmod(rightPass.c_str(), 0600);
  chmod(wrongPass.c_str(), 0600);
  // A directory that exists but has no server socket in it, so connecting fails with "No such file
  // or directory" for the socket file.
  const std::string nowhere = scratch.Path("nowhere");
  std::filesystem::create_directory(nowhere);

  struct Case {
    const char* Name;
    std::string To;
    // Empty leaves PGPASSFILE unset for the case.
    std::string PassFile;
    // 2 where the server cannot be reached or either side refuses, 3 where the connection string
    // itself is not accepted.
    int Status;
    // The whole of standard error, except for the table with other columns, where it is only the
    // beginning.
    std::string Err;
  };
  const std::string clerk = server.Conninfo("head", "clerk");
  const std::string socket = "connection to server on socket \"" + server.SocketFile() + "\" failed: ";
  const Case cases[] = {
      {"server down", "host=" + nowhere + " dbname=head user=clerk", "", 2,
       "qel sync: cannot reach the server: connection to server on socket \"" + nowhere +
           "/.s.PGSQL.5432\" failed: No such file or directory Is the server running locally and accepting "
           "connections on that socket?\n"},
      {"wrong password", clerk, wrongPass, 2,
       "qel sync: the server refused the login: " + socket + "FATAL:  password authentication failed for user "
       "\"clerk\" password retrieved from file \"" + wrongPass + "\"\n"},
      {"no password", clerk, emptyPass, 2,
       "qel sync: the server asks for a password and none was found for this role (put it in ~/.pgpass or the file "
       "PGPASSFILE names): " + socket + "fe_sendauth: no password supplied\n"},
      {"password on the command line", clerk + " password=right-horse", rightPass, 3,
       "qel sync: the connection string holds a password, which every user of this machine can read on a command "
       "line; put it in ~/.pgpass (or the file PGPASSFILE names) instead\n"},
      {"not a connection string", "nonsense", "", 3,
       "qel sync: not a connection string: missing \"=\" after \"nonsense\" in connection info string\n"},
      {"a table with other columns", server.Conninfo("taken"), "", 2,
       "qel sync: refused: the table qel_hardware on the server has other columns than qel sync keeps there "
       "(without"},
  };
  // These sessions do not log in as clerk, and they stay open through all cases, so both databases
  // can be inspected whatever login the case tries.
  mirror::PgSession head, taken;
  synctest::Connect(head, server.Conninfo("head"));
  synctest::Connect(taken, server.Conninfo("taken"));
  const std::string headBefore = synctest::Fingerprint(head), takenBefore = synctest::Fingerprint(taken);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The variable is set in this process for the qel it starts to inherit, and removed right
    // after so that it cannot reach the next case.
    if (!c.PassFile.empty()) setenv("PGPASSFILE", c.PassFile.c_str(), 1);
    e2e::RunResult run = Sync(dir, c.To);
    unsetenv("PGPASSFILE");
    EXPECT_EQ(run.status, c.Status);
    EXPECT_EQ(run.out, "");
    // The table's columns are listed in full below.
    if (c.Status == 2 && c.To == server.Conninfo("taken")) {
      EXPECT_TRUE(run.err.starts_with(c.Err)) << run.err;
    } else {
      EXPECT_EQ(run.err, c.Err);
    }
    // Both databases are checked after each case, not only the one the case names.
    EXPECT_EQ(synctest::Fingerprint(head), headBefore);
    EXPECT_EQ(synctest::Fingerprint(taken), takenBefore);
  }
  // The whole message for the table: what it lacks and what it has besides.
  e2e::RunResult conflict = Sync(dir, server.Conninfo("taken"));
  // Of the table's three columns only notes is listed as surplus: "with" is followed directly by
  // it, so site and plant_property_number are not counted as foreign.
  EXPECT_NE(conflict.err.find("with notes text); rename or drop it, or sync into another database or schema; "
                              "nothing was changed\n"),
            std::string::npos)
      << conflict.err;
  // The right password works.
  setenv("PGPASSFILE", rightPass.c_str(), 1);
  // The connection string is the one that failed above with the wrong and the empty password file.
  // Only the file differs, which shows that those failures came from the password alone.
  e2e::RunResult run = Sync(dir, clerk);
  unsetenv("PGPASSFILE");
  EXPECT_EQ(run.status, 0) << run.err;
  synctest::ExpectMirrors(head, "FERNGROVE DEPOT", dir);
}

}  // namespace
