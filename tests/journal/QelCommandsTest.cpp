// qel revert, journal on/off/status/prune and history --since through the
// real qel binary: a revert of an update and of a delete puts the record
// back and is itself journaled; one over a later change is refused unless
// forced; off keeps the history, on takes it up again.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/Harness.h"
#include "tests/entry/E2eSupport.h"
#include "tests/journal/JournalAgreement.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

// Puts the path of the qel binary in front of the arguments and runs it with dir as its directory;
// callers look at the status, out and err of the result.
e2e::RunResult Qel(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), QEL_PATH);
  return e2e::RunWithoutTerminal(args, dir);
}

const records::DatabaseLayout& Db() { return records::SoftwareLayout(); }

// A journaled software database: entry 1 on, 2 and 3 the adds of T1 and T2,
// 4 T1's department changed.
std::string JournaledSet() {
  const std::string dir = entry_test::MakeDataSetDirectory("BRAMBLE WHARF", 1);
  // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
  // function that returns a string.
  EXPECT_EQ(Qel(dir, {"journal", "on", "--db", "software"}).status, 0);
  test_support::WriteFile(dir + "/a.csv", "DEPT SER NUM,DEPT,ASDP NUMBER\nT1,OPS,A1\nT2,LAB,A2\n");
  EXPECT_EQ(Qel(dir, {"import", "a.csv"}).status, 0);
  // Only the code and the department are given, so the update leaves T1's ASDP number at A1 and
  // entry 4 holds a single field change.
  test_support::WriteFile(dir + "/b.csv", "DEPT SER NUM,DEPT\nT1,STORES\n");
  EXPECT_EQ(Qel(dir, {"import", "--update", "b.csv"}).status, 0);
  return dir;
}

std::string Export(const std::string& dir) {
  const e2e::RunResult run = Qel(dir, {"export", "--db", "software"});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// The exported line of each record, without the header.
std::string Rows(const std::string& dir) {
  const std::string all = Export(dir);
  // Without a newline, find gives npos, and npos + 1 wraps to 0, so the whole text comes back
  // instead of an exception.
  return all.substr(all.find('\n') + 1);
}

// Each case starts from a fresh set of four entries, so the revert itself must show up as entry 5.
// The agreement check then confirms that the new entry describes what was really done to the data
// file.
TEST(JournalQel, RevertsPutRecordsBackAndAreJournaled) {
  struct Case {
    const char* Name;
    std::string Entry;
    std::string Done;
    std::string Rows;  // exported afterwards
  };
  // Reverting entry 4 turns T1's STORES back into OPS and leaves T2 alone. Reverting entry 3, an
  // add, removes T2, and T1 keeps the STORES of entry 4.
  const std::vector<Case> cases = {
      {"an update", "4", "Put the record T1 back as it was before entry 4\n", ",,T1,A1,OPS,,,,,,,,,,,,,,,,,\r\n,,T2,A2,LAB,,,,,,,,,,,,,,,,,\r\n"},
      {"an add", "3", "Deleted the record T2 that entry 3 added\n", ",,T1,A1,STORES,,,,,,,,,,,,,,,,,\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dir = JournaledSet();
    const e2e::RunResult run = Qel(dir, {"revert", c.Entry});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.Done);
    EXPECT_EQ(Rows(dir), c.Rows);
    const e2e::RunResult last = Qel(dir, {"journal", "status", "--db", "software"});
    // The space after the number keeps "entry 50" from passing for entry 5.
    EXPECT_NE(last.out.find("entry 5 "), std::string::npos) << last.out;
    // Disagreements reads the current directory by default, so it is run from inside the data set.
    EXPECT_EQ(entry_test::InDirectory(dir, [] { return journal_test::Disagreements(Db()); }),
              std::vector<std::string>{});
    test_support::RemoveDirectory(dir);
  }
}

// Entry 5 is the delete made by reverting the add of T2. Reverting that in turn must bring T2
// back, whether its slot is still free or has been taken by another record.
TEST(JournalQel, ARevertOfADeleteBringsTheRecordBackEvenFromAReusedSlot) {
  for (const bool reused : {false, true}) {
    SCOPED_TRACE(reused ? "slot reused" : "slot still holding it");
    const std::string dir = JournaledSet();
    ASSERT_EQ(Qel(dir, {"revert", "3"}).status, 0);  // T2 deleted: entry 5
    if (reused) {
      test_support::WriteFile(dir + "/c.csv", "DEPT SER NUM,DEPT,ASDP NUMBER\nT3,DOCK,A3\n");
      ASSERT_EQ(Qel(dir, {"import", "c.csv"}).status, 0);  // entry 6, in T2's slot
    }
    const e2e::RunResult run = Qel(dir, {"revert", "5"});
    ASSERT_EQ(run.status, 0) << run.err;
    // T1 and T2 had slots 1 and 2. Once T3 sits in slot 2, T2 cannot return there without
    // overwriting it and is stored in slot 3.
    EXPECT_EQ(run.out, reused ? "Stored the record T2 that entry 5 deleted again, in slot 3\n"
                              : "Brought back the record T2 that entry 5 deleted\n");
    const std::string rows = Rows(dir);
    // Looks for T2's row alone, as the other rows differ between the two cases.
    EXPECT_NE(rows.find(",,T2,A2,LAB,"), std::string::npos) << rows;
    EXPECT_EQ(Qel(dir, {"check"}).status, 0);
    EXPECT_EQ(entry_test::InDirectory(dir, [] { return journal_test::Disagreements(Db()); }),
              std::vector<std::string>{});
    test_support::RemoveDirectory(dir);
  }
}

// Entry 2 added T1 and entry 4 changed it afterwards, so undoing entry 2 would lose the later
// change. The refusal must have status 2 and leave the files of the directory exactly as they
// were.
TEST(JournalQel, ARevertOverALaterChangeIsRefusedUnlessForced) {
  const std::string dir = JournaledSet();
  const auto before = entry_test::DirectoryContents(dir);
  const e2e::RunResult refused = Qel(dir, {"revert", "2"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "qel revert: refused: entry 4 changed the record T1 later (--force puts it back over that)\n");
  EXPECT_EQ(entry_test::DirectoryContents(dir), before);
  const e2e::RunResult forced = Qel(dir, {"revert", "2", "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  // Undoing an add means deleting, so the forced revert removes T1 together with its later
  // department, and only T2 is left.
  EXPECT_EQ(Rows(dir), ",,T2,A2,LAB,,,,,,,,,,,,,,,,,\r\n");
  // Neither of these can be reverted at all: entry 1 only records that journaling was switched on,
  // and 99 is past the end.
  EXPECT_EQ(Qel(dir, {"revert", "1"}).err, "qel revert: refused: entry 1 (on) changed no record\n");
  EXPECT_EQ(Qel(dir, {"revert", "99"}).err, "qel revert: refused: the software journal has no entry 99\n");
  test_support::RemoveDirectory(dir);
}

TEST(JournalQel, OffKeepsTheHistoryAndOnTakesItUpAgain) {
  const std::string dir = JournaledSet();
  const e2e::RunResult off = Qel(dir, {"journal", "off", "--db", "software"});
  ASSERT_EQ(off.status, 0) << off.err;
  EXPECT_EQ(off.out, "No longer journaling the software database; its history is kept in qelS.JNO "
                     "(qel journal on goes on with it)\n");
  // A change while off leaves no entry, and history still reads the kept file.
  test_support::WriteFile(dir + "/d.csv", "DEPT SER NUM,DEPT,ASDP NUMBER\nT9,YARD,A9\n");
  ASSERT_EQ(Qel(dir, {"import", "d.csv"}).status, 0);
  // T9 came in while journaling was off, so history finds nothing and ends with 1; T1's entries
  // are still found in the kept file.
  EXPECT_EQ(Qel(dir, {"history", "T9"}).status, 1);
  EXPECT_EQ(Qel(dir, {"history", "T1"}).status, 0);
  const e2e::RunResult status = Qel(dir, {"journal", "status", "--db", "software"});
  // Compares only the text before the first comma, the state itself.
  EXPECT_EQ(status.out.substr(0, status.out.find(',')), "software: off");
  ASSERT_EQ(Qel(dir, {"journal", "on", "--db", "software"}).out,
            "Journaling the software database in qelS.JNL (its kept history goes on)\n");
  const e2e::RunResult verify = Qel(dir, {"journal", "verify", "--db", "software"});
  // The four entries of JournaledSet and one more for switching off and on again; the import of T9
  // added none. An intact chain shows that the kept history was continued and not started anew.
  EXPECT_EQ(verify.out, "qelS.JNL: 5 entries, chain intact\n");
  test_support::RemoveDirectory(dir);
}

// Reads the history as CSV and checks one row for each changed field, then alters one byte of the
// journal and expects verify to point at that entry.
TEST(JournalQel, SinceListsEveryChangeAsTextOrCsvAndVerifyNamesTheBadEntry) {
  const std::string dir = JournaledSet();
  const e2e::RunResult csv = Qel(dir, {"history", "--since", "2000-01-01", "--csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::vector<std::string> rows;
  // Takes the text up to each newline; anything after the last newline would be dropped.
  for (std::size_t at = 0, end; (end = csv.out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string row = csv.out.substr(at, end - at);
    // database, entry, action, code, field, old, new (the rest varies).
    std::vector<std::string> cells;
    // The bound is <= so that an empty last cell counts: "a," gives "a" and "". Each comma splits,
    // so this holds only for values without commas.
    for (std::size_t c = 0, e; c <= row.size(); c = e + 1) {
      e = row.find(',', c);
      if (e == std::string::npos) e = row.size();
      cells.push_back(row.substr(c, e - c));
    }
    rows.push_back(cells[0] + " " + cells[1] + " " + cells[7] + " " + cells[8] + " " + cells[10] + "|" + cells[11] +
                   "|" + cells[12]);
  }
  // The row for "on" has no code and no field, which leaves two spaces before the bars. An add
  // gives a row for each field it filled, while the update gives one row with both old and new
  // value.
  const std::vector<std::string> expected = {
      "database entry action code field|old|new",
      "software 1 on  ||",
      "software 2 add T1 DEPT SER NUM||T1",
      "software 2 add T1 ASDP NUMBER||A1",
      "software 2 add T1 DEPT||OPS",
      "software 2 add T1 RECORD MARK||S ",
      "software 3 add T2 DEPT SER NUM||T2",
      "software 3 add T2 ASDP NUMBER||A2",
      "software 3 add T2 DEPT||LAB",
      "software 3 add T2 RECORD MARK||S ",
      "software 4 update T1 DEPT|OPS|STORES",
  };
  EXPECT_EQ(rows, expected);
  // A filter that matches no entry ends with status 1, for an unknown user as for a date in the
  // future.
  EXPECT_EQ(Qel(dir, {"history", "--since", "2000-01-01", "--user", "nobody-at-all"}).status, 1);
  EXPECT_EQ(Qel(dir, {"history", "--since", "2999-01-01"}).status, 1);

  std::string journal = test_support::ReadFileIfAny(dir + "/qelS.JNL");
  // STORES becomes ZTORES, the new value in entry 4. The line keeps its length and form, so only
  // its hash can tell that it was changed.
  journal[journal.find("STORES")] = 'Z';
  test_support::WriteFile(dir + "/qelS.JNL", journal);
  const e2e::RunResult verify = Qel(dir, {"journal", "verify"});
  EXPECT_EQ(verify.status, 2);
  EXPECT_EQ(verify.err, "qel journal verify: qelS.JNL: line 4 (entry 4) is the first bad one: its hash is not the "
                        "hash of its text (it was changed)\n");
  test_support::RemoveDirectory(dir);
}

// A restore must bring the journal along byte for byte, and a restore from an archive without one
// must not remove or change the journal already there.
TEST(JournalQel, BackupAndRestoreCarryTheJournal) {
  const std::string dir = JournaledSet();
  ASSERT_EQ(Qel(dir, {"backup", "-o", dir + "/set.tar.gz"}).status, 0);
  const std::string into = entry_test::MakeDataSetDirectory("BRAMBLE WHARF", 1);
  std::filesystem::remove(into + "/QEL.CFG");
  const e2e::RunResult restore = Qel(into, {"restore", dir + "/set.tar.gz"});
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(test_support::ReadFileIfAny(into + "/qelS.JNL"), test_support::ReadFileIfAny(dir + "/qelS.JNL"));
  EXPECT_EQ(Qel(into, {"history", "T1"}).status, 0);

  // An archive made before journaling began leaves the journal here.
  const std::string plain = entry_test::MakeDataSetDirectory("BRAMBLE WHARF", 1);
  // Journaling is never switched on in this set, so its archive holds no journal.
  test_support::WriteFile(plain + "/p.csv", "DEPT SER NUM,DEPT,ASDP NUMBER\nP1,OPS,A1\n");
  ASSERT_EQ(Qel(plain, {"import", "p.csv"}).status, 0);
  ASSERT_EQ(Qel(plain, {"backup", "-o", plain + "/plain.tar.gz"}).status, 0);
  // Kept from before the second restore, to compare with what is there after it.
  const std::string journal = test_support::ReadFileIfAny(into + "/qelS.JNL");
  const e2e::RunResult over = Qel(into, {"restore", "--force", plain + "/plain.tar.gz"});
  ASSERT_EQ(over.status, 0) << over.err;
  EXPECT_EQ(test_support::ReadFileIfAny(into + "/qelS.JNL"), journal);
  // The records now come from the other archive, so the journal's own chain is checked here and
  // not its agreement with the data.
  EXPECT_EQ(Qel(into, {"journal", "verify"}).status, 0);
  for (const std::string& d : {dir, into, plain}) test_support::RemoveDirectory(d);
}

}  // namespace
