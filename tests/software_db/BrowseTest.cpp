// Find by each prompt, Next and Previous with their wrap messages, Update
// and Delete.
#include <cstring>
#include <string>

#include "keyed/Keyed.h"
#include "records/SoftwareRecord.h"
#include "tests/software_db/SoftwareFixture.h"

namespace software_test {
namespace {

namespace key = entry_test::key;

class BrowseTest : public SoftwareTest {
 protected:
  // Code, ASDP and department order differ:
  //   by code C1 C2 C3 C4; by department ACCT(2) ACCT(3) BUDGET(4) OPS(1);
  //   by ASDP A10(2) A20(3) A30(1) A40(4).
  void SetUp() override {
    SoftwareTest::SetUp();
    Seed({Fields("C1", "A30", "ops"), Fields("C2", "A10", "ACCT"), Fields("C3", "A20", "acct"),
          Fields("C4", "A40", "BUDGET")});
  }

  // The DEPT SER NUM box of the record shown.
  std::string ShownCode() const {
    std::string text = run.ScreenText(6, 20, 20);
    return text.substr(0, text.find(' '));
  }

  // Checks the record shown, then goes on with `next`.
  void ExpectShown(const std::string& code, const std::string& next) {
    run.At([this, code, next] {
      EXPECT_EQ(ShownCode(), code);
      keys().PushKeys(next);
    });
  }

  // Checks the error line (a notice: no beep), then a key clears it.
  void ExpectNotice(const std::string& message) {
    run.At([this, message] {
      std::string line = " Error: " + message + " ";
      EXPECT_EQ(ErrorLine().substr(0, line.size()), line);
      EXPECT_EQ(keys().Tones().size(), 0u);
      keys().PushKeys(" ");
    });
  }

  records::SoftwareRecord Stored(std::int32_t number) {
    for (const auto& [n, buffer] : entry_test::RecordsInUse(config)) {
      if (n != number) continue;
      records::SoftwareRecord record;
      std::memcpy(&record, buffer.data(), sizeof record);
      return record;
    }
    ADD_FAILURE() << "record " << number << " not in use";
    return {};
  }
};

TEST_F(BrowseTest, FindBySerialNumberThenWalkByCodeWithWrap) {
  keys().PushKeys("FC3\r");
  ExpectShown("C3", "N");
  ExpectShown("C4", "N");
  ExpectNotice("Last Code in the database, wrap to beginning");
  ExpectShown("C1", "P");
  ExpectNotice("First code in the database, Wrap to End");
  ExpectShown("C4", "EQ");
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(BrowseTest, SerialNumberInAnotherCaseIsNotFound) {
  keys().PushKeys("Fc3\r");
  ExpectNotice("DEPARTMENT SERIAL NUMBER not found");
  run.At([&] {
    EXPECT_EQ(run.ScreenText(6, 20, 3), "c3 ");  // the prompt again, text kept
    EXPECT_EQ(keys().CursorY(), 6);
    keys().PushKey(27);
    keys().PushKeys("Q");
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(BrowseTest, EmptyPromptsFindTheFirstDepartmentAndWalkByName) {
  keys().PushKeys("F\r\r\r");
  ExpectShown("C2", "N");
  ExpectShown("C3", "N");
  ExpectShown("C4", "N");
  ExpectShown("C1", "N");
  ExpectNotice("Last Name in the database, wrap to  beginning");
  ExpectShown("C2", "P");
  ExpectNotice("First DEPARTMENT ENTRY in the database, Wrap to end");
  ExpectShown("C1", "EQ");
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(BrowseTest, FindByDepartmentOrAsdpNumber) {
  struct Case {
    const char* keys;  // after F
    const char* shown;
    const char* next;      // shown after Next (walking by department)
    const char* previous;  // shown after Previous from there
  };
  const Case cases[] = {
      {"\r\racct\r", "C2", "C3", "C2"},  // lower case finds the upper-case key
      {"\r\rACCT\r", "C2", "C3", "C2"},
      {"\r\rbud\r", "C4", "C1", "C4"},   // first at or after the text
      {"\ra2\r", "C3", "C4", "C3"},      // ASDP A20; the walk goes on from its department entry
      {"\rZZZ\r", "C4", "C1", "C4"},     // after every ASDP number: the last one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    keys().PushKeys(std::string("F") + c.keys);
    ExpectShown(c.shown, "N");
    ExpectShown(c.next, "P");
    ExpectShown(c.previous, "EQ");
    EXPECT_EQ(RunProgram(), 0);
  }
}

TEST_F(BrowseTest, DepartmentAfterEveryKeyFindsTheLastAndWrapsBothWays) {
  keys().PushKeys("F\r\rzzz\r");
  ExpectShown("C1", "N");
  ExpectNotice("Last Name in the database, wrap to  beginning");
  ExpectShown("C2", "P");
  ExpectNotice("First DEPARTMENT ENTRY in the database, Wrap to end");
  ExpectShown("C1", "EQ");
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(BrowseTest, UpdateReKeysTheChangedIndexesAndResetsTheWalk) {
  // Code, ASDP, department and category changed.
  keys().PushKeys("FC1\rU\t\tC9\tA99\tfin\t\t\tdbase" + key::kF2);
  // The code changed: the code walk starts again at the first entry, no wrap.
  ExpectShown("C9", "N");
  // The category only: no index changes.
  ExpectShown("C2", "U\t\t\t\t\t\t\txyz" + key::kF2);
  ExpectShown("C2", "EQ");
  EXPECT_EQ(RunProgram(), 0);
  auto record = Stored(1);
  EXPECT_EQ(record.DeptSerNum.str(), "C9");
  EXPECT_EQ(record.Dept.str(), "fin");
  EXPECT_EQ(record.CategoryCode.str(), "2");
  EXPECT_EQ(record.RecordMark.str(), "S ");
  EXPECT_EQ(Stored(2).Category.str(), "xyz");
  EXPECT_EQ(Stored(2).CategoryCode.str(), "");
  using Entries = std::vector<std::pair<std::string, std::int32_t>>;
  EXPECT_EQ(entry_test::IndexEntries("qelS.IXC", 20, 0),
            (Entries{{"C2", 2}, {"C3", 3}, {"C4", 4}, {"C9", 1}}));
  EXPECT_EQ(entry_test::IndexEntries("qelS.IXN", 20, 1),
            (Entries{{"ACCT", 2}, {"ACCT", 3}, {"BUDGET", 4}, {"FIN", 1}}));
  EXPECT_EQ(entry_test::IndexEntries("qelS.ixA", 15, 1),
            (Entries{{"A10", 2}, {"A20", 3}, {"A40", 4}, {"A99", 1}}));
}

TEST_F(BrowseTest, UpdateThatKeepsTheKeysLeavesTheWalkWhereItWas) {
  struct Case {
    const char* find;
    const char* shown;
    const char* afterNext;  // the index untouched: its cursor stays on the record
  };
  const Case cases[] = {{"FC2\r", "C2", "C3"}, {"F\r\rbudget\r", "C4", "C1"}, {"F\r\racct\r", "C2", "C3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.find);
    SetUp();
    keys().PushKeys(c.find);
    // Only the category changes.
    ExpectShown(c.shown, "U\t\t\t\t\t\t\tSTATS" + key::kF2);
    ExpectShown(c.shown, "N");
    ExpectShown(c.afterNext, "EQ");
    EXPECT_EQ(RunProgram(), 0);
  }
}

TEST_F(BrowseTest, UpdateRefusesASerialNumberTakenByAnotherRecord) {
  keys().PushKeys("FC1\rU\t\tC2\t\tnew" + key::kF2);
  run.At([&] {
    std::string line = " Error: DEPARTMENT SERIAL NUMBER taken by another record ";
    EXPECT_EQ(ErrorLine().substr(0, line.size()), line);
    ASSERT_EQ(keys().Tones().size(), 1u);  // with a beep
    keys().PushKeys(" ");
    run.At([&] {
      EXPECT_EQ(ShownCode(), "C1");  // the old number back, editing from TODAYS DATE
      EXPECT_EQ(keys().CursorY(), 5);
      keys().PushKeys(key::kF2);  // stores the other changes
      ExpectShown("C1", "EQ");
    });
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Stored(1).Dept.str(), "new");
  EXPECT_EQ(Stored(2).DeptSerNum.str(), "C2");
}

TEST_F(BrowseTest, EscDuringUpdateChangesNothing) {
  std::string before = entry_test::ReadFileIfAny(run.Path("qelS.DAT"));
  keys().PushKeys("FC2\rU\t\tZZ\tQQ\tnew" + key::kEsc);
  run.At([&] {
    EXPECT_EQ(ShownCode(), "C2");
    EXPECT_EQ(run.ScreenText(7, 19, 5), "ACCT ");
    keys().PushKeys("EQ");
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(entry_test::ReadFileIfAny(run.Path("qelS.DAT")), before);
}

TEST_F(BrowseTest, DeleteLandsOnTheNeighbour) {
  struct Case {
    const char* find;
    const char* shownAfterDelete;
    std::int32_t deleted;
  };
  const Case cases[] = {
      {"FC4\r", "C3", 4},      // by code, the last one: the new last
      {"FC2\r", "C3", 2},      // by code: the one that followed
      {"F\r\r\r", "C3", 2},    // by name: the same department's lowest record
      {"F\r\rbudget\r", "C1", 4},  // by name, the department's only one: the next department
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.find);
    SetUp();
    keys().PushKeys(std::string(c.find) + "D");
    run.At([&] {
      EXPECT_EQ(ShownCode(), c.shownAfterDelete);
      EXPECT_EQ(run.ScreenText(2, 64, 15), "     3 records ");
      keys().PushKeys("EQ");
    });
    EXPECT_EQ(RunProgram(), 0);
    auto records = entry_test::RecordsInUse(config);
    EXPECT_EQ(records.size(), 3u);
    for (const auto& [number, record] : records) EXPECT_NE(number, c.deleted);
  }
}

TEST_F(BrowseTest, DeletingTheLastRecordEmptiesTheDatabase) {
  Seed({Fields("ONLY", "A1", "D1")});
  keys().PushKeys("FONLY\rD");
  ExpectNotice("The database is now empty");
  run.At([&] {
    EXPECT_EQ(run.ScreenText(2, 64, 15), "     0 records ");
    EXPECT_EQ(run.ScreenText(23, 13, 3), "Add");  // the main menu again
    EXPECT_EQ(run.AttrAt(29, 23), 0x70);          // Find still highlighted
    keys().PushKeys("Q");
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(entry_test::RecordsInUse(config).empty());
}

// An index that lacks the shown record's entry (damaged, say) stops a delete
// or an update whole: every index keeps what it had, the record stays as
// stored, and the error line says which file disagrees.
TEST_F(BrowseTest, DeleteAndUpdateAreAllOrNothingOnADamagedIndex) {
  using Entries = std::vector<std::pair<std::string, std::int32_t>>;
  const std::string actions[] = {"D", "U\t\tC7\tA77\tnew" + key::kF2};
  for (const std::string& action : actions) {
    SCOPED_TRACE(action);
    SetUp();
    {
      keyed::InitKit();
      keyed::IndexFile asdp;
      keyed::OpenIndex(asdp, "qelS.ixA", 15, 1);
      std::int32_t number = 3;
      std::string key = "A20";
      keyed::DeleteKey(asdp, number, key);
      ASSERT_TRUE(keyed::StatusOk);
      keyed::CloseIndex(asdp);
    }
    const Entries codes = entry_test::IndexEntries("qelS.IXC", 20, 0);
    const Entries names = entry_test::IndexEntries("qelS.IXN", 20, 1);
    const Entries asdps = entry_test::IndexEntries("qelS.ixA", 15, 1);
    const std::string data = entry_test::ReadFileIfAny(run.Path("qelS.DAT"));
    keys().PushKeys("FC3\r" + action);
    run.At([&] {
      std::string line = " Error: qelS.ixA does not agree with this record: nothing changed ";
      EXPECT_EQ(ErrorLine().substr(0, line.size()), line);
      keys().PushKeys(" ");
      ExpectShown("C3", "EQ");
    });
    // Not RunProgram: its whole-file check would rightly find the damage.
    EXPECT_EQ(run.Run(software_db::RunSoftwareDb), 0);
    EXPECT_EQ(entry_test::IndexEntries("qelS.IXC", 20, 0), codes);
    EXPECT_EQ(entry_test::IndexEntries("qelS.IXN", 20, 1), names);
    EXPECT_EQ(entry_test::IndexEntries("qelS.ixA", 15, 1), asdps);
    EXPECT_EQ(entry_test::ReadFileIfAny(run.Path("qelS.DAT")), data);
  }
}


// An index entry that leads to no record in use (record 0, the header, or a
// deleted slot) ends the browse before the record can be shown, updated or
// deleted: the data file stays as it was.
TEST_F(BrowseTest, IndexEntryWithoutARecordInUseEndsTheBrowse) {
  struct Case {
    const char* what;
    const char* find;
    const char* file;  // named by the notice
    void (*damage)();
  };
  const Case cases[] = {
      {"department index emptied", "F\r\r\r", "qelS.IXN",
       [] {
         auto entries = entry_test::IndexEntries("qelS.IXN", 20, 1);
         keyed::IndexFile names;
         keyed::OpenIndex(names, "qelS.IXN", 20, 1);
         for (auto [key, number] : entries) keyed::DeleteKey(names, number, key);
         keyed::CloseIndex(names);
       }},
      {"record deleted behind the indexes", "FC3\r", "qelS.IXC",
       [] {
         keyed::DataFile data;
         keyed::OpenFile(data, "qelS.DAT", 498);
         keyed::DeleteRec(data, 3);
         keyed::CloseFile(data);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    keyed::InitKit();
    c.damage();
    const std::string data = entry_test::ReadFileIfAny(run.Path("qelS.DAT"));
    // Update with F2, or Delete, had the record been shown.
    keys().PushKeys(std::string(c.find));
    run.At([&] {
      std::string line = std::string(" Error: ") + c.file +
                         " does not agree with the data file: browse ended ";
      EXPECT_EQ(ErrorLine().substr(0, line.size()), line);
      keys().PushKeys(" ");
      run.At([&] {
        EXPECT_EQ(run.ScreenText(23, 13, 3), "Add");  // the main menu again
        EXPECT_EQ(run.ScreenText(6, 20, 20), std::string(20, ' '));  // form blank
        keys().PushKeys("Q");
      });
    });
    EXPECT_EQ(run.Run(software_db::RunSoftwareDb), 0);
    EXPECT_EQ(entry_test::ReadFileIfAny(run.Path("qelS.DAT")), data);
  }
}

}  // namespace
}  // namespace software_test
