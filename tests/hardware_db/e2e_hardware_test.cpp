// hardware_db end to end: the real program in a terminal emulator.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "hardware_db/HardwareConfig.h"
#include "records/HardwareRecord.h"
#include "tests/e2e/Harness.h"
#include "tests/entry/E2eSupport.h"
#include "tests/entry/EntryTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace keys = e2e::keys;
using entry_test::WaitForRowText;

// Drives the built program through a terminal session and then checks the files it wrote. Keys go
// in through Type, and waiting for a text on the screen keeps the next keys from being sent before
// the program is ready for them. The tests cover a start without configuration, adding and finding
// a record, a printed listing, and two programs working in one directory. The database is checked
// from outside, with the helpers of entry_test, once the program has exited.
std::string Binary() { return HARDWARE_DB_PATH; }

std::string Repeat(std::string_view key, int times) {
  std::string bytes;
  for (int i = 0; i < times; ++i) bytes += key;
  return bytes;
}

// The cursor as (column, row), 1-based screen coordinates.
std::pair<int, int> Cursor(e2e::Session& session) {
  // The session counts from 0, so a reported 28 and 5 become {29, 6}.
  return {std::stoi(session.Query("#{cursor_x}")) + 1, std::stoi(session.Query("#{cursor_y}")) + 1};
}

TEST(HardwareEndToEnd, MissingConfigurationEndsAtOnceWithoutFiles) {
  const std::string dir = test_support::MakeTempDirectory("e2e");
  // The message is read after the program has ended, so the pane has to outlive it.
  e2e::Session session(e2e::ShellQuote(Binary()), {.directory = dir, .keepPane = true});
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(session.WaitForText("CAN NOT FIND QEL.CFG FILE.  PLEASE RUN THE INSTALL PROGRAM"));
  // No database file, and no empty LPT1: nothing was printed.
  EXPECT_TRUE(entry_test::DirectoryContents(dir).empty());
}

TEST(HardwareEndToEnd, ChecksInOrderThenStoreFromTheLastCommentsLine) {
  const std::string dir = entry_test::MakeDataSetDirectory("PLANT", 5);
  {
    e2e::Session session(e2e::ShellQuote(Binary()), {.directory = dir});
    ASSERT_TRUE(session.WaitForText("     0 records"));
    ASSERT_TRUE(session.WaitForText("PLANT  QEL HARDWARE PROGRAM"));
    // With the count still at 0 records, the data file and its three indexes already exist at
    // these exact sizes.
    EXPECT_EQ(entry_test::FileSize(dir + "/qel.DAT"), 519u);
    EXPECT_EQ(entry_test::FileSize(dir + "/qel.IXC"), 1861u);
    EXPECT_EQ(entry_test::FileSize(dir + "/qel.IXN"), 1861u);
    EXPECT_EQ(entry_test::FileSize(dir + "/qel.ixA"), 1541u);
    session.Type("A");
    ASSERT_TRUE(session.WaitForText("-Add Record"));
    struct Step {
      std::string typed;  // into the field the cursor is in, then F2
      const char* message;
      std::pair<int, int> cursor;  // where editing resumes
    };
    // Each step types into the field where the step before left the cursor: PP1 goes in at {29,
    // 6}, OPS at {19, 8}. The department is asked for before the ASDP number, although its field
    // is one row lower. The last step leaves the cursor at {19, 7}, where A1 is typed next.
    const Step steps[] = {
        {"", " Error: No PLANT PROPERTY NUMBER entered", {29, 6}},
        {"PP1", " Error: No DEPARTMENT entered", {19, 8}},
        {"OPS", " Error:  NO ASDP NUMBER entered", {19, 7}},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.message);
      session.Type(step.typed + std::string(keys::kF2));
      ASSERT_TRUE(session.WaitForText(step.message));
      // The space answers the message. The cursor is read only after the text has gone, since
      // until then editing need not have resumed.
      session.Type(" ");
      ASSERT_TRUE(session.WaitForTextGone(step.message));
      EXPECT_EQ(Cursor(session), step.cursor);
    }
    // ASDP NUMBER, then MODEL, then the third COMMENTS line; Tab there goes
    // to TODAYS DATE, Up back, and Enter stores.
    session.Type("A1" + Repeat(keys::kTab, 7) + "M80" + Repeat(keys::kEnter, 12) + "c3" +
                 std::string(keys::kTab));
    ASSERT_TRUE(WaitForRowText(session, 19, "c3"));
    EXPECT_EQ(Cursor(session), std::make_pair(24, 5));
    // Tab on the last line moves on without storing, so the count is unchanged. Only the Enter
    // after Up makes it 1.
    EXPECT_TRUE(session.WaitForText("     0 records"));
    session.Type(std::string(keys::kUp) + std::string(keys::kEnter));
    ASSERT_TRUE(session.WaitForText("     1 record  "));
    session.Type(keys::kEsc);
    ASSERT_TRUE(session.WaitForText("Add a new record to the database"));
    // Index 20 is the 21st row, which may hold nothing but blanks and the frame. The search goes
    // byte by byte, so the set lists the three UTF-8 bytes of the frame's double vertical line.
    EXPECT_EQ(session.Rows().at(20).find_first_not_of(" \xE2\x95\x91"), std::string::npos)
        << session.Rows().at(20);
    // Finds the record by the code typed in the second step, so the rows checked below come from
    // the database and not from the form just left.
    session.Type("FPP1\r");
    ASSERT_TRUE(session.WaitForText("Change fields in this record"));
    EXPECT_TRUE(WaitForRowText(session, 11, "M80"));  // MODEL
    EXPECT_TRUE(WaitForRowText(session, 19, "c3"));   // third COMMENTS line
    EXPECT_TRUE(WaitForRowText(session, 8, "OPS"));
    session.Type("EQ");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
  // The session's block has closed by now, so the files are read with the program gone.
  const auto& config = hardware_db::HardwareConfig();
  EXPECT_EQ(entry_test::CheckDatabaseIn(dir, config), entry_test::NoProblems());
  auto records = entry_test::RecordsInUseIn(dir, config);
  ASSERT_EQ(records.size(), 1u);
  records::HardwareRecord record;
  // The stored bytes are copied into a real HardwareRecord instead of being read through a cast
  // pointer, which could break alignment and aliasing rules.
  std::memcpy(&record, records[0].second.data(), sizeof record);
  EXPECT_EQ(record.Model.str(), "M80");
  EXPECT_EQ(record.Comments3.str(), "c3");
  EXPECT_EQ(record.AsdpNumber.str(), "A1");
  EXPECT_EQ(record.RecordMark.str(), "H ");
}

TEST(HardwareEndToEnd, PrintedListingOfSixtyRecordsByPrinterType) {
  // `start` is expected ahead of every record, not once for the whole listing, as the loop that
  // builds `expected` shows.
  struct Case {
    int printerType;
    std::string start;
  };
  const Case cases[] = {
      {2, "\x1B\x2A\x30\x1B\x45\x31\x30\x1B\x5B"},
      {4, "\x1B\x26\x6B\x32\x53"},
      {5, ""},
  };
  const auto& config = hardware_db::HardwareConfig();
  std::vector<entry::RecordBuffer> records;
  for (int i = 60; i >= 1; --i) {  // stored in reverse: the listing follows the code index
    // The leading zero makes text order equal number order, PPN02 before PPN10, which the expected
    // listing from 1 to 60 relies on. Five characters and the terminator take 6 of the 8 bytes.
    char ppn[8];
    std::snprintf(ppn, sizeof ppn, "PPN%02d", i);
    records.push_back(entry_test::MakeRecord(
        config, {{2, ppn}, {3, "ASDP" + std::to_string(i)}, {4, "DEPT"}, {9, "ZOR"},
                 {10, "MODEL-" + std::to_string(i)}, {11, "SER" + std::to_string(i)}}));
  }
  const std::string heading =
      "\r\n\r\n     PLANT PROPERTY                             SERIAL          ASDP \r\n"
      "DEPT    NUMBER     MANUFACTURER    MODEL        NUMBER          NUMBER\r\n" +
      std::string(70, '-') + "\r\n\r\n\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printerType);
    // A new directory for each printer type, so LPT1 holds the output of one run.
    const std::string dir = entry_test::MakeDataSetDirectory("PLANT", static_cast<std::int16_t>(c.printerType));
    entry_test::SeedDatabaseIn(dir, config, records);
    {
      e2e::Session session(e2e::ShellQuote(Binary()), {.directory = dir});
      ASSERT_TRUE(session.WaitForText("    60 records"));
      session.Type("L");
      ASSERT_TRUE(session.WaitForText("Send list of records to the screen"));
      session.Type("P");
      ASSERT_TRUE(session.WaitForText("Sort records by PPN NUMBER"));
      session.Type("P");
      ASSERT_TRUE(session.WaitForText("List qel records to the screen or the printer"));
      session.Type("Q");
      EXPECT_EQ(session.WaitForExit(), 0);
    }
    std::string expected;
    for (int i = 1; i <= 60; ++i) {
      expected += c.start;
      // The first heading covers records 1 to 54 and the second the last six, 55 to 60. Record 55
      // therefore comes out as start, heading, line.
      if (i == 1 || i == 55) expected += heading;
      auto pad = [](std::string text, std::size_t width) {
        // Fills up to the column width but leaves at least one blank, so a text as wide as its
        // column would push the rest right: 16 characters in the column of 16 take 17. The texts
        // here all fit; MODEL-60 has 8 characters and gets 5 blanks.
        text.resize(std::max(width, text.size() + 1), ' ');
        return text;
      };
      char ppn[8];
      std::snprintf(ppn, sizeof ppn, "PPN%02d", i);
      expected += pad("DEPT", 6) + pad(ppn, 12) + pad("ZOR", 16) + pad("MODEL-" + std::to_string(i), 13) +
                  pad("SER" + std::to_string(i), 15) + pad("ASDP" + std::to_string(i), 10) + "\r\n";
    }
    EXPECT_EQ(test_support::ReadFileIfAny(dir + "/LPT1"), expected);
    EXPECT_EQ(entry_test::CheckDatabaseIn(dir, config), entry_test::NoProblems());
  }
}

// The files of one program, by name, with their bytes.
std::map<std::string, std::string> FilesStartingWith(const std::string& dir, const std::string& prefix) {
  std::map<std::string, std::string> files;
  for (const auto& [name, bytes] : entry_test::DirectoryContents(dir)) {
    // Looking backwards from position 0 can match only at the start of the name. The dot in the
    // prefix matters: "qel." does not take in the files that begin with "qelS.".
    if (name.rfind(prefix, 0) == 0) files[name] = bytes;
  }
  return files;
}

// Adds one record through the form of the program at `binary`.
void AddOneRecord(const std::string& binary, const std::string& dir, const std::string& code,
                  const std::string& countAfter) {
  e2e::Session session(e2e::ShellQuote(binary), {.directory = dir});
  // A failed ASSERT returns from this helper only; the calling test goes on to its next statement.
  ASSERT_TRUE(session.WaitForText("Add a new record to the database"));
  session.Type("A");
  ASSERT_TRUE(session.WaitForText("-Add Record"));
  // Both programs get these same keys, so in both forms the code must be two Tabs from the start,
  // with the next two fields one Tab apart.
  session.Type(Repeat(keys::kTab, 2) + code + std::string(keys::kTab) + "AS" +
               std::string(keys::kTab) + "DEPT" + std::string(keys::kF2));
  ASSERT_TRUE(session.WaitForText(countAfter));
  session.Type(keys::kEsc);  // alone: Esc with a letter at once is an Alt chord
  ASSERT_TRUE(session.WaitForText("Add a new record to the database"));
  session.Type("Q");
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(HardwareEndToEnd, BothProgramsInOneDirectoryKeepToTheirOwnFiles) {
  const std::string dir = entry_test::MakeDataSetDirectory("SITE", 1);
  AddOneRecord(SOFTWARE_DB_PATH, dir, "S1", "     1 record  ");
  // A copy of names and bytes. After the hardware program has added two records the files must
  // equal it exactly, and further down the same is asked of the hardware files after a software
  // run.
  auto software = FilesStartingWith(dir, "qelS.");
  ASSERT_EQ(software.size(), 4u);
  AddOneRecord(Binary(), dir, "H1", "     1 record  ");
  AddOneRecord(Binary(), dir, "H2", "     2 records");
  EXPECT_EQ(FilesStartingWith(dir, "qelS."), software);
  auto hardware = FilesStartingWith(dir, "qel.");
  ASSERT_EQ(hardware.size(), 4u);
  AddOneRecord(SOFTWARE_DB_PATH, dir, "S2", "     2 records");
  EXPECT_EQ(FilesStartingWith(dir, "qel."), hardware);
  EXPECT_EQ(entry_test::RecordsInUseIn(dir, hardware_db::HardwareConfig()).size(), 2u);
  EXPECT_EQ(entry_test::CheckDatabaseIn(dir, hardware_db::HardwareConfig()), entry_test::NoProblems());
}

}  // namespace
