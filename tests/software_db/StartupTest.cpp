// Start-up, status line, configuration file, first use, missing index,
// flushing, Ctrl-C and shutdown of software_db.
#include <cstring>
#include <filesystem>
#include <string>

#include "keyed/Keyed.h"
#include "tests/software_db/SoftwareFixture.h"

namespace software_test {
namespace {

using entry_test::FileSize;
using entry_test::FileExists;

std::int32_t HeaderRootPage(const std::string& path) {
  std::string bytes = entry_test::ReadFileIfAny(path);
  std::int32_t root = -1;
  if (bytes.size() >= 12) std::memcpy(&root, bytes.data() + 8, 4);
  return root;
}

TEST_F(SoftwareTest, FirstStartCreatesTheFourFilesAndShowsTheEmptyScreen) {
  run.At([&] {
    // An empty data file is one 498-byte record long, its header. Likewise each empty index is a
    // single page, and the ixA pages are smaller because its keys have 15 characters instead of
    // 20.
    EXPECT_EQ(FileSize(run.Path("qelS.DAT")), 498u);
    EXPECT_EQ(FileSize(run.Path("qelS.IXC")), 1861u);
    EXPECT_EQ(FileSize(run.Path("qelS.IXN")), 1861u);
    EXPECT_EQ(FileSize(run.Path("qelS.ixA")), 1541u);
    EXPECT_EQ(run.ScreenText(2, 3, 12), "Version 2.12");
    EXPECT_EQ(run.ScreenText(2, 64, 15), "     0 records ");
    // These are the first and last columns of the two texts: the version covers 3 to 14 and the
    // record count 64 to 78. Column 15, just after the version, must already be back to 0x0F.
    for (int x : {3, 14, 64, 78}) EXPECT_EQ(run.AttrAt(x, 2), 0x4F) << "column " << x;
    EXPECT_EQ(run.AttrAt(15, 2), 0x0F);
    EXPECT_NE(run.ScreenText(1, 1, 80).find(" QEL SOFTWARE DBASE PROGRAM "), std::string::npos);
    EXPECT_NE(run.ScreenText(3, 1, 80).find(" TEST SITE QEL SOFTWARE PROGRAM "), std::string::npos);
    EXPECT_EQ(run.ScreenText(21, 3, 20), std::string(20, ' '));  // no category line yet
    EXPECT_EQ(run.ScreenText(23, 13, 3), "Add");
    EXPECT_EQ(run.AttrAt(13, 23), 0x70);  // highlighted
    keys().PushKeys("Q");
  });
  EXPECT_EQ(RunProgram(), 0);
  // The screen can still be read after the program has ended, so this checks what it leaves
  // behind.
  EXPECT_EQ(run.ScreenText(1, 1, 80), std::string(80, ' '));  // cleared on the way out
  EXPECT_EQ(run.AttrAt(1, 1), 0x07);
}

TEST_F(SoftwareTest, StatusLineCountsRecordsInUse) {
  struct Case {
    int records;
    const char* text;
  };
  // The singular text has an extra blank so that all three are 15 columns wide. The last case
  // expects 0 after a run with 2 records, so Seed has to replace the earlier database.
  for (const Case& c : {Case{1, "     1 record  "}, Case{2, "     2 records "}, Case{0, "     0 records "}}) {
    SCOPED_TRACE(c.records);
    std::vector<std::map<int, std::string>> records;
    // Only the serial numbers differ (C0, C1); the ASDP number and department repeat, which those
    // indexes must accept.
    for (int i = 0; i < c.records; ++i) records.push_back(Fields("C" + std::to_string(i), "A", "D"));
    Seed(records);
    run.At([&] {
      EXPECT_EQ(run.ScreenText(2, 64, 15), c.text);
      keys().PushKeys("Q");
    });
    EXPECT_EQ(RunProgram(), 0);
  }
}

TEST_F(SoftwareTest, MissingConfigurationShowsTwoLinesAndWaitsForReturn) {
  // The fixture's set-up has written a configuration file, so it has to be removed before the run.
  std::remove(run.Path("QEL.CFG").c_str());
  run.At([&] {
    EXPECT_EQ(run.ScreenText(12, 19, 47), " CAN NOT FIND QEL.CFG FILE. PLEASE RUN QEL.EXE ");
    EXPECT_EQ(run.ScreenText(14, 19, 47), " BEFORE CONTINUEING - PRESS RETURN TO CONTINUE ");
    // Neither x nor y may end the wait. The inner checkpoint, which presses Return, is reached
    // only if the program still wants a key after both.
    keys().PushKeys("xy");
    run.At([&] { keys().PushKeys("\r"); });
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(keys().CheckpointsLeft(), 0u);  // it waited for Return
  // Unlike a normal exit, this one leaves its message on the screen, and no database file may have
  // been created.
  EXPECT_EQ(run.ScreenText(12, 19, 47), " CAN NOT FIND QEL.CFG FILE. PLEASE RUN QEL.EXE ");
  for (const char* name : {"qelS.DAT", "qelS.IXC", "qelS.IXN", "qelS.ixA"}) {
    EXPECT_FALSE(FileExists(run.Path(name))) << name;
  }
}

// A QEL.CFG that cannot be read as a file is no configuration.
TEST_F(SoftwareTest, ConfigurationThatIsADirectoryIsMissing) {
  std::remove(run.Path("QEL.CFG").c_str());
  // The file has to be gone first, since a directory cannot be created under a name already in
  // use. ASSERT stops the test if the directory was not made, as the run would then check the
  // plain missing-file case again.
  ASSERT_TRUE(std::filesystem::create_directory(run.Path("QEL.CFG")));
  run.At([&] {
    EXPECT_EQ(run.ScreenText(12, 19, 47), " CAN NOT FIND QEL.CFG FILE. PLEASE RUN QEL.EXE ");
    keys().PushKeys("\r");
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(keys().CheckpointsLeft(), 0u);
  EXPECT_FALSE(FileExists(run.Path("qelS.DAT")));
}

TEST_F(SoftwareTest, ShortConfigurationEndsWithTheInputOutputReport) {
  // The 41 is one less than the 42 bytes that the next test writes as a configuration the program
  // accepts.
  run.WriteConfig("TEST SITE", 1, 41);
  int code = RunProgram();
  // A short file ends with a nonzero code, whereas a missing one is reported and ends with 0. In
  // both cases the program stops before creating the data file.
  EXPECT_NE(code, 0);
  EXPECT_NE(ErrorLine().find("QEL.CFG"), std::string::npos) << ErrorLine();
  EXPECT_FALSE(FileExists(run.Path("qelS.DAT")));
}

TEST_F(SoftwareTest, SiteNameLongerThan37IsCutTo37) {
  std::string bytes(42, '\0');
  // The first byte states the length of the name, here 45, but only 37 characters follow, and the
  // last 4 of the 42 bytes stay zero. The program has to limit the length it reads instead of
  // running on into those bytes.
  bytes[0] = 45;
  for (int i = 1; i <= 37; ++i) bytes[i] = 'X';
  FILE* file = std::fopen(run.Path("QEL.CFG").c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  run.At([&] {
    std::string row = run.ScreenText(3, 1, 80);
    // The blanks on both sides make the match exact: a name of 36 or 38 characters would not be
    // found.
    EXPECT_NE(row.find(" " + std::string(37, 'X') + " QEL SOFTWARE PROGRAM "), std::string::npos)
        << row;
    keys().PushKeys("Q");
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(SoftwareTest, MissingIndexIsRebuiltFromTheDataFile) {
  for (const char* name : {"qelS.IXC", "qelS.IXN", "qelS.ixA"}) {
    SCOPED_TRACE(name);
    // The keys mix upper and lower case, and acct and ACCT give the same department twice. The
    // rebuilt index must treat them as the program normally does, or the database check in
    // RunProgram fails.
    Seed({Fields("B2", "x-17a", "acct"), Fields("A1", "Z9", "ACCT"), Fields("C3", "m1", "ops")});
    std::remove(run.Path(name).c_str());
    run.At([&] {
      std::string line =
          std::string(" Error: ") + name + " was missing and has been rebuilt from the data file ";
      // One column more than the message is compared, to show that nothing follows it.
      EXPECT_EQ(ErrorLine().substr(0, line.size() + 1), line + " ");
      EXPECT_EQ(run.ScreenText(2, 64, 15), "     3 records ");
      keys().PushKeys(" ");
      run.At([&] {
        EXPECT_EQ(ErrorLine().substr(0, 79), std::string(79, ' '));
        keys().PushKeys("Q");
      });
    });
    EXPECT_EQ(RunProgram(), 0);
    // Rebuilding an index must leave the data file's three records as they were.
    EXPECT_EQ(entry_test::RecordsInUse(config).size(), 3u);
  }
}

TEST_F(SoftwareTest, FilesAreFlushedAtTheFifthChangeNotTheFourth) {
  // Creating the files is change 1; three adds make 4, the fourth add 5.
  keys().PushKeys("A");
  // The serial numbers differ because each one must be unique, while the other two keys repeat.
  for (int i = 1; i <= 3; ++i) entry_test::TypeRecord(keys(), Fields("S" + std::to_string(i), "A", "D"));
  run.At([&] {
    // The index file is read from disk while the program is running. Its root is still 0 after
    // four changes although three keys have been added, because the new page is held in memory.
    // The fifth change must bring all three index files up to date together.
    EXPECT_EQ(HeaderRootPage(run.Path("qelS.IXC")), 0);
    entry_test::TypeRecord(keys(), Fields("S4", "A", "D"));
    run.At([&] {
      EXPECT_EQ(HeaderRootPage(run.Path("qelS.IXC")), 1);
      EXPECT_EQ(HeaderRootPage(run.Path("qelS.IXN")), 1);
      EXPECT_EQ(HeaderRootPage(run.Path("qelS.ixA")), 1);
      // Key 27 is Esc, which leaves the entry form so that Q can reach the main menu.
      keys().PushKey(27);
      keys().PushKeys("Q");
    });
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(SoftwareTest, CtrlCAtAPromptLeavesRecordsAndIndexesInStep) {
  keys().PushKeys("A");
  entry_test::TypeRecord(keys(), Fields("K1", "A1", "ACCT"));
  entry_test::TypeRecord(keys(), Fields("K2", "A2", "OPS"));
  keys().PushKey(27);
  keys().PushKeys("F");  // serial number prompt
  // Key 3 is Ctrl-C, pressed while the find prompt waits for a serial number.
  run.At([&] { keys().PushKey(3); });
  // Ctrl-C counts as an orderly end: the exit code is 0, and RunProgram's check must find the
  // records and indexes in step.
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_NE(ErrorLine().find("Program terminated by user"), std::string::npos);
  EXPECT_EQ(entry_test::RecordsInUse(config).size(), 2u);
  // And the next run finds them.
  run.At([&] {
    EXPECT_EQ(run.ScreenText(2, 64, 15), "     2 records ");
    keys().PushKeys("Q");
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(SoftwareTest, ErrorLineWaitsOnItsLastBlankAndLeavesColumn80Alone) {
  keys().PushKeys("F");
  run.At([&] {
    const std::string line = " Error: Database empty ";
    EXPECT_EQ(ErrorLine().substr(0, line.size()), line);
    // Columns count from 1, so a cursor at the length of the message, 23, stands on its closing
    // blank and not after it.
    EXPECT_EQ(keys().CursorX(), static_cast<int>(line.size()));
    EXPECT_EQ(keys().CursorY(), 25);
    EXPECT_EQ(run.AttrAt(80, 25), 0x07);
    keys().PushKeys(" ");
    run.At([&] {
      EXPECT_EQ(ErrorLine().substr(0, 79), std::string(79, ' '));
      EXPECT_EQ(run.AttrAt(1, 25), 0x0F);
      EXPECT_EQ(run.AttrAt(79, 25), 0x0F);
      EXPECT_EQ(run.AttrAt(80, 25), 0x07);  // never written
      keys().PushKeys("Q");
    });
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(SoftwareTest, EmptyDatabaseRefusesFindAndListAndHighlightsAdd) {
  for (const char* choice : {"F", "L"}) {
    SCOPED_TRACE(choice);
    keys().PushKeys(choice);
    run.At([&] {
      // The 24 characters are the 23 of the message and one blank beyond it.
      EXPECT_EQ(ErrorLine().substr(0, 24), " Error: Database empty  ");
      EXPECT_EQ(run.AttrAt(1, 25), 0x4F);
      EXPECT_EQ(run.AttrAt(80, 25), 0x07);  // column 80 never written
      EXPECT_TRUE(keys().Tones().empty());  // a notice: no beep
      // Any key will do to dismiss the notice; the line then goes from 0x4F back to 0x0F.
      keys().PushKeys("x");
      run.At([&] {
        // The highlight has to return to Add, although Find or List was the last choice.
        EXPECT_EQ(run.AttrAt(13, 23), 0x70);  // Add highlighted again
        EXPECT_EQ(ErrorLine(), std::string(80, ' '));
        EXPECT_EQ(run.AttrAt(79, 25), 0x0F);
        EXPECT_EQ(run.AttrAt(80, 25), 0x07);
        keys().PushKeys("Q");
      });
    });
    EXPECT_EQ(RunProgram(), 0);
  }
}

TEST_F(SoftwareTest, CategoryExampleLineAppearsAfterTheFirstChoice) {
  keys().PushKeys("F");
  run.At([&] {
    const std::string line =
        " CATAGORY EXAMPLE ENTRIES - WP DBASE GRAPHIC IMAGE LANG SPREAD STATS OTHER";
    // The text is read from column 2 and is two columns wider than the line, so a blank is checked
    // on either side. The line itself starts in column 3, where the attribute is tested.
    EXPECT_EQ(run.ScreenText(21, 2, static_cast<int>(line.size()) + 2), " " + line + " ");
    EXPECT_EQ(run.AttrAt(3, 21), 0x0F);
    // The blank dismisses the empty-database notice that F brought up, and Q then quits.
    keys().PushKeys(" Q");
  });
  EXPECT_EQ(RunProgram(), 0);
}

void Damage(const std::string& path, std::size_t offset, const std::string& bytes,
            std::size_t truncateTo = 0) {
  std::string content = entry_test::ReadFileIfAny(path);
  // The steps must keep this order: set the length, extend the content if the new bytes reach past
  // its end, then overwrite. A truncateTo of 0 keeps the length, and a value above the present
  // size lengthens the content with zero bytes.
  if (truncateTo != 0) content.resize(truncateTo);
  if (offset + bytes.size() > content.size()) content.resize(offset + bytes.size(), '\0');
  content.replace(offset, bytes.size(), bytes);
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

TEST_F(SoftwareTest, DamagedFilesEndThroughTheKitsReport) {
  struct Case {
    const char* what;
    const char* file;
    std::size_t offset;
    std::string bytes;
    std::size_t truncateTo;
    const char* keys;  // up to the point where the damage is met
  };
  // The sizes are stored low byte first: 07 02 is 519 where 498 belongs, and 45 07 is 1861, the
  // page size of the other two indexes, where ixA has 1541. Both are met at start-up, so no keys
  // are needed. Offset 1861 is the start of the first page after the header, and damage there
  // shows only once a search reads that page. Lengths are given because some of the strings
  // contain zero bytes.
  const Case cases[] = {
      {"data file of another record size", "qelS.DAT", 12, std::string("\x07\x02", 2), 0, ""},
      {"index of another page size", "qelS.ixA", 12, std::string("\x45\x07", 2), 0, ""},
      {"index page with too many items", "qelS.IXN", 1861, std::string("\xC8", 1), 0, "F\r\r\r"},
      {"index page pointing outside the file", "qelS.IXC", 1861 + 1,
       std::string("\x00\x00\x01\x00", 4), 0, "FA1\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seed({Fields("B2", "x-17a", "acct"), Fields("A1", "Z9", "ACCT"), Fields("C3", "m1", "ops")});
    Damage(run.Path(c.file), c.offset, c.bytes, c.truncateTo);
    // A report left by the previous round would satisfy the check below, so it is removed first.
    std::remove(run.Path("KEYFILE.ERR").c_str());
    keys().PushKeys(c.keys);
    run.At([&] { keys().PushKeys(" "); });  // the report's wait
    // RunProgram would go on to check the database and fail on the damage made here on purpose.
    int code = run.Run(software_db::RunSoftwareDb);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(FileExists(run.Path("KEYFILE.ERR")));
    std::string screen;
    for (const std::string& row : keys().TextRows()) screen += row;
    EXPECT_NE(screen.find("Keyed File Error"), std::string::npos);
    // The report must name the damaged file, so that the user knows which one to restore.
    EXPECT_NE(entry_test::ReadFileIfAny(run.Path("KEYFILE.ERR")).find(c.file), std::string::npos);
  }
}

// A data file that is not a whole number of records (a full disk under the
// old program; a file cut short) is no fatal error: the start-up check cuts
// the partial record off, keeps a copy and says what happened.
TEST_F(SoftwareTest, PartialLastRecordIsCutOffAtStartUp) {
  // The seeded file holds a header and three records, 1992 bytes. The first case makes it 2092
  // bytes, and cutting off the extra 100 loses nothing. The second leaves 1096: the header, one
  // whole record and 100 bytes of the next, so two records are lost and the indexes that still
  // list them must be rebuilt.
  const struct {
    const char* what;
    std::size_t length;
    std::size_t records;
    const char* notice;
  } cases[] = {
      {"partial record appended", 498 * 4 + 100, 3,
       " Error: Repaired at start-up: partial record removed, copy kept "},
      {"cut short", 498 * 2 + 100, 1,
       " Error: Repaired at start-up: 3 indexes rebuilt, 2 records lost, copy kept "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Seed({Fields("B2", "x-17a", "acct"), Fields("A1", "Z9", "ACCT"), Fields("C3", "m1", "ops")});
    std::remove(run.Path("KEYFILE.ERR").c_str());
    std::remove(run.Path("qelS.LOG").c_str());
    // Writing one byte at length - 1 makes the file end at exactly the wanted length, with a last
    // byte that is not zero.
    Damage(run.Path("qelS.DAT"), c.length - 1, std::string(1, 'x'), c.length);
    run.At([&] {
      EXPECT_EQ(ErrorLine().substr(0, std::strlen(c.notice)), c.notice);
      // One record is shown in the singular, with the extra blank that keeps the text 15 columns
      // wide.
      EXPECT_EQ(run.ScreenText(2, 64, 15),
                std::string(c.records == 1 ? "     1 record  " : "     3 records "));
      keys().PushKeys(" Q");
    });
    EXPECT_EQ(RunProgram(), 0);
    // The repair must not go through the fatal error report, and its log must come from this
    // round, as any older one was removed above.
    EXPECT_FALSE(FileExists(run.Path("KEYFILE.ERR")));
    EXPECT_FALSE(FileExists(run.Path("qelS.LCK"))) << "a clean end";
    EXPECT_TRUE(FileExists(run.Path("qelS.LOG")));
    // The file must be a whole number of records again, counting the header: 1992 bytes in the
    // first case and 996 in the second.
    EXPECT_EQ(entry_test::FileSize(run.Path("qelS.DAT")), 498 * (c.records + 1));
    EXPECT_EQ(entry_test::RecordsInUse(config).size(), c.records);
  }
}

}  // namespace
}  // namespace software_test
