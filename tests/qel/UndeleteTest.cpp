// qel deleted and qel undelete: a record deleted in the real software_db
// comes back and is found there again; a slot anywhere in the free chain
// comes off it; a reused slot and a code in use are refused.
#include <gtest/gtest.h>

#include "keyed/Keyed.h"
#include "repair/DatabaseCheck.h"
#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "software_db/SoftwareConfig.h"
#include "tests/safety/Fixture.h"
#include "tests/support/WholeFiles.h"

namespace {

using qeltest::Qel;

// Each test works on a software database in a data set directory made by MakeDataSet, deletes
// records there by typing into the real program or through the keyed file kit, then runs qel and
// compares its exit status and exact text. Records take slots from 1 in the order of the codes
// given, which is where the expected slot numbers come from. The layouts name files without a
// directory, so the helpers that open them run inside InDirectory, while Qel and the sessions are
// handed the directory. After an undelete, Problems must come back empty.
const records::DatabaseLayout& Db() { return records::SoftwareLayout(); }

// The code is worked into the other texts, so SN2 gets the name "Ops SN2" and the ASDP number
// "a-SN2"; the outputs expected from qel deleted rely on this pattern.
std::string MakeDataSet(const std::vector<std::string>& codes) {
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  entry_test::InDirectory(dir, [&] {
    safety::Slots slots;
    for (const std::string& code : codes) slots.push_back(safety::MakeRecord(Db(), code, "Ops " + code, "a-" + code));
    safety::WriteDatabase(Db(), slots);
  });
  return dir;
}

// Deletes the record with `code` through the kit, as Delete does.
void DeleteRecord(const std::string& dir, std::string code) {
  entry_test::InDirectory(dir, [&] {
    keyed::InitKit();
    keyed::DataFile data;
    std::array<keyed::IndexFile, 3> indexes;
    keyed::OpenFile(data, Db().DataFileName, static_cast<std::int16_t>(Db().RecordSize));
    for (std::size_t i = 0; i < 3; ++i) {
      keyed::OpenIndex(indexes[i], Db().Indexes[i].FileName, Db().Indexes[i].KeyLength, Db().Indexes[i].Duplicates);
    }
    std::int32_t slot = 0;
    // Index 0 is the code index; the search turns the code into the slot that the later steps
    // need.
    keyed::FindKey(indexes[0], slot, code);
    ASSERT_TRUE(keyed::StatusOk) << code;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(Db().RecordSize));
    // The record is read before its slot is freed, because the keys to remove are derived from its
    // bytes.
    keyed::GetRec(data, slot, record.data());
    for (std::size_t i = 0; i < 3; ++i) {
      std::string key = records::KeyOfRecord(Db().Indexes[i], record.data());
      // The slot goes along with the key: where an index allows duplicates, the key alone would
      // not say which entry is meant.
      keyed::DeleteKey(indexes[i], slot, key);
    }
    // The freed slot becomes the head of the free chain, so the latest deletion is the first one
    // listed or reused.
    keyed::DeleteRec(data, slot);
    keyed::CloseFile(data);
    for (keyed::IndexFile& index : indexes) keyed::CloseIndex(index);
  });
}

std::vector<std::string> Problems(const std::string& dir) {
  return entry_test::InDirectory(dir, [] { return repair::CheckDatabase(Db()).Problems(); });
}

TEST(QelUndelete, ARecordDeletedInSoftwareDbIsFoundThereAgain) {
  const std::string dir = MakeDataSet({"SN1", "SN2", "SN3"});
  // With exec the program replaces the shell, so the exit status waited for is its own.
  const std::string program = "exec " + e2e::ShellQuote(SOFTWARE_DB_PATH);
  {
    // The inner block ends this session before qel works on the same files.
    e2e::Session session(program, {.directory = dir});
    ASSERT_TRUE(session.WaitForText("     3 records")) << session.Screen();
    session.Type("FSN2\r");
    ASSERT_TRUE(session.WaitForText("Change fields in this record"));
    session.Type("D");
    // The count falling from 3 to 2 shows that the deletion is done before the next key is typed.
    ASSERT_TRUE(session.WaitForText("     2 records"));
    session.Type("E");
    ASSERT_TRUE(session.WaitForText("Search for a record on a code or name"));
    session.Type("Q");
    ASSERT_EQ(session.WaitForExit(), 0);
  }
  e2e::RunResult deleted = Qel(dir, {"deleted"});
  EXPECT_EQ(deleted.status, 0);
  EXPECT_EQ(deleted.out, "software  slot 2  SN2  Ops SN2\n");
  e2e::RunResult undelete = Qel(dir, {"undelete", "SN2"});
  ASSERT_EQ(undelete.status, 0) << undelete.err;
  EXPECT_EQ(undelete.out, "Brought back slot 2 of the software database\n");
  EXPECT_EQ(Problems(dir), std::vector<std::string>{});
  // With nothing left to list, qel deleted ends with status 1, so the slot has really left the
  // free chain.
  EXPECT_EQ(Qel(dir, {"deleted"}).status, 1);

  // A second start of the program proves that it accepts the restored files and finds the record
  // through its own search.
  e2e::Session session(program, {.directory = dir});
  ASSERT_TRUE(session.WaitForText("     3 records")) << session.Screen();
  session.Type("FSN2\r");
  ASSERT_TRUE(session.WaitForText("Change fields in this record"));
  EXPECT_TRUE(entry_test::WaitForRowText(session, 6, "SN2"));
  EXPECT_TRUE(entry_test::WaitForRowText(session, 7, "Ops SN2"));
  session.Type("E");
  ASSERT_TRUE(session.WaitForText("Search for a record on a code or name"));
  session.Type("Q");
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(QelUndelete, AnySlotOfTheChainComesOff) {
  const std::string dir = MakeDataSet({"A", "B", "C", "D"});
  // Deleting A, B and C in turn frees slots 1, 2 and 3, so the chain runs 3, 2, 1, and D stays in
  // use.
  for (const char* code : {"A", "B", "C"}) DeleteRecord(dir, code);
  EXPECT_EQ(Qel(dir, {"deleted"}).out, "software  slot 3  C  Ops C\nsoftware  slot 2  B  Ops B\n"
                                       "software  slot 1  A  Ops A\n");
  // The middle of the chain, then its end, then its head.
  for (const char* code : {"B", "A", "C"}) {
    // The chain 3, 2, 1 becomes 3, 1 after B, then 3 after A, and is empty after C.
    SCOPED_TRACE(code);
    e2e::RunResult run = Qel(dir, {"undelete", code});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Problems(dir), std::vector<std::string>{});
  }
  // All three records are back beside D, which was never deleted.
  EXPECT_EQ(entry_test::RecordsInUseIn(dir, software_db::SoftwareConfig()).size(), 4u);
}

TEST(QelUndelete, ReusedSlotAndCodeInUseAreRefused) {
  const std::string dir = MakeDataSet({"SN1", "SN2", "SN3"});
  DeleteRecord(dir, "SN1");
  // SN3 is deleted last so that slot 3, not slot 1, is the head of the chain for the import to
  // take.
  DeleteRecord(dir, "SN3");
  // A new SN1 takes the newest free slot, 3; the old SN1 stays in slot 1.
  test_support::WriteFile(dir + "/in.csv", std::string("DEPT SER NUM,DEPT,ASDP NUMBER\nSN1,Stores,b-1\n"));
  ASSERT_EQ(Qel(dir, {"import", "in.csv"}).status, 0);
  // Slot 3 is in use again and no longer listed; the name "Ops SN1" shows that slot 1 still holds
  // the old record, as the imported one is named Stores.
  EXPECT_EQ(Qel(dir, {"deleted"}).out, "software  slot 1  SN1  Ops SN1\n");

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Status 2 is a refusal, 1 means that no such deleted record is left, and 3 is a wrong command
  // line. SN3 gives 1 because the import overwrote its slot.
  const std::vector<Case> cases = {
      {{"--slot", "1", "--db", "software"}, 2,
       "qel undelete: refused: a record in use has the code SN1 (slot 3)\n"},
      {{"SN1"}, 2, "qel undelete: refused: a record in use has the code SN1 (slot 3)\n"},
      {{"--slot", "3", "--db", "software"}, 2,
       "qel undelete: refused: slot 3 holds a record in use: it is not deleted, or a new record has reused it\n"},
      {{"--slot", "9", "--db", "software"}, 2, "qel undelete: refused: the software database has no slot 9\n"},
      {{"SN3"}, 1, "qel undelete: no deleted record with the code SN3 is left (qel deleted lists those that are)\n"},
      {{"--slot", "1"}, 3, "qel undelete: --slot needs --db software or --db hardware\n"},
  };
  // One snapshot serves all the cases: none of them may change a file, so each starts from the
  // same state.
  const auto before = entry_test::DirectoryContents(dir);
  for (const Case& c : cases) {
    std::vector<std::string> args{"undelete"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    e2e::RunResult run = Qel(dir, args);
    EXPECT_EQ(run.status, c.status) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(entry_test::DirectoryContents(dir), before) << c.err;
  }
}

}  // namespace
