// software_db end to end: the real program in a terminal emulator, typed at
// with the bytes an xterm sends, then its files checked.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "software_db/SoftwareConfig.h"
#include "tests/e2e/Harness.h"
#include "tests/entry/E2eSupport.h"
#include "tests/entry/EntryTestSupport.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace keys = e2e::keys;
using entry_test::WaitForRowText;

constexpr int kCodeRow = 6;  // DEPT SER NUM's box
// The row just below, which shows the department.
constexpr int kDeptRow = 7;

std::string Binary() { return SOFTWARE_DB_PATH; }

// Fills in one blank form and saves it with F2. Two Tabs pass the fields ahead of the serial
// number, so the cursor must stand in the form's first field when this is called. Calls can follow
// each other directly, as each save leaves a fresh form for the next record.
void TypeRecord(e2e::Session& session, const std::string& code, const std::string& asdp,
                const std::string& dept) {
  session.Type(std::string(keys::kTab) + std::string(keys::kTab) + code + std::string(keys::kTab) +
               asdp + std::string(keys::kTab) + dept + std::string(keys::kF2));
}

// A printed line of the software listing: the seven printer columns, then
// the empty line of double spacing.
std::string PrintedRecord(const std::string& dept, const std::string& code, const std::string& asdp) {
  // A text that fills its column still gets one blank after it, which pushes the rest of the line
  // right: "OPS" in 6 becomes "OPS" and three blanks, but "BUDGET" takes max(6, 7) = 7 places.
  auto pad = [](std::string text, std::size_t width) {
    text.resize(std::max(width, text.size() + 1), ' ');
    return text;
  };
  // The 49 blanks are the four columns that TypeRecord leaves empty, between the serial number and
  // the ASDP number.
  return pad(dept, 6) + pad(code, 12) + std::string(16 + 21 + 6 + 6, ' ') + pad(asdp, 10) +
         "\r\n\r\n";
}

// One data set goes through its whole life. Nearly every key is followed by a wait for its effect,
// so that the next key meets the screen it is meant for. Steps that later keys depend on use
// ASSERT, the others EXPECT.
TEST(SoftwareEndToEnd, EntryFindBrowseUpdateListQuitRestartDelete) {
  const std::string dir = entry_test::MakeDataSetDirectory("E2E SITE", 1);
  const auto& config = software_db::SoftwareConfig();
  {
    e2e::Session session(e2e::ShellQuote(Binary()), {.directory = dir});
    // The blanks before the digit are part of the match: without them "10 records" would pass for
    // "0 records".
    ASSERT_TRUE(session.WaitForText("     0 records"));
    ASSERT_TRUE(session.WaitForText("E2E SITE QEL SOFTWARE PROGRAM"));
    // The sizes are taken while the database is still empty, before the first record is typed.
    EXPECT_EQ(entry_test::FileSize(dir + "/qelS.DAT"), 498u);
    EXPECT_EQ(entry_test::FileSize(dir + "/qelS.IXC"), 1861u);
    EXPECT_EQ(entry_test::FileSize(dir + "/qelS.IXN"), 1861u);
    EXPECT_EQ(entry_test::FileSize(dir + "/qelS.ixA"), 1541u);

    session.Type("A");
    ASSERT_TRUE(session.WaitForText("-Add Record"));
    TypeRecord(session, "SN1", "A1", "ACCT");
    // The blanks at the end keep this from matching a count in the plural.
    ASSERT_TRUE(session.WaitForText("     1 record  "));
    TypeRecord(session, "SN2", "A2", "OPS");
    TypeRecord(session, "SN3", "A3", "BUDGET");
    ASSERT_TRUE(session.WaitForText("     3 records"));
    // F2 without a serial number must be refused. The message has to be dismissed with a key and
    // be gone before Esc, or Esc could be taken by the message instead of the form.
    session.Type(keys::kF2);  // a blank form
    ASSERT_TRUE(session.WaitForText(" Error: No DEPARTMENT SERIAL NUMBER entered"));
    session.Type(" ");
    ASSERT_TRUE(session.WaitForTextGone("No DEPARTMENT SERIAL NUMBER entered"));
    session.Type(keys::kEsc);
    ASSERT_TRUE(session.WaitForText("Add a new record to the database"));

    // By serial number, then the code walk with both wrap messages.
    session.Type("FSN2\r");
    ASSERT_TRUE(session.WaitForText("Change fields in this record"));
    EXPECT_TRUE(WaitForRowText(session, kCodeRow, "SN2"));
    EXPECT_TRUE(WaitForRowText(session, kDeptRow, "OPS"));
    session.Type("N");
    // The walk follows the serial numbers. N on SN3, the last, gives a message first and moves on
    // to SN1 only after a key; P on SN1 goes round to SN3 in the same way.
    ASSERT_TRUE(WaitForRowText(session, kCodeRow, "SN3"));
    session.Type("N");
    ASSERT_TRUE(session.WaitForText("Last Code in the database, wrap to beginning"));
    session.Type(" ");
    ASSERT_TRUE(WaitForRowText(session, kCodeRow, "SN1"));
    session.Type("P");
    ASSERT_TRUE(session.WaitForText("First code in the database, Wrap to End"));
    session.Type(" ");
    ASSERT_TRUE(WaitForRowText(session, kCodeRow, "SN3"));
    session.Type("E");
    ASSERT_TRUE(session.WaitForText("Search for a record on a code or name"));

    // By ASDP number and by department (typed in lower case).
    session.Type("F\rA2\r");
    // An empty answer to the serial number prompt leads on to the ASDP number, and a second one to
    // the department.
    ASSERT_TRUE(session.WaitForText("Change fields in this record"));
    EXPECT_TRUE(WaitForRowText(session, kCodeRow, "SN2"));
    session.Type("E");
    ASSERT_TRUE(session.WaitForText("Search for a record on a code or name"));
    session.Type("F\r\rbudget\r");
    ASSERT_TRUE(session.WaitForText("Change fields in this record"));
    EXPECT_TRUE(WaitForRowText(session, kCodeRow, "SN3"));
    session.Type("E");
    ASSERT_TRUE(session.WaitForText("Search for a record on a code or name"));

    // Update the serial number of SN1.
    session.Type("FSN1\r");
    ASSERT_TRUE(session.WaitForText("Change fields in this record"));
    session.Type("U");
    ASSERT_TRUE(session.WaitForText("-Add Record"));
    // Only the serial number is typed over. The record keeps A1 and ACCT, which the printed
    // listing below relies on.
    session.Type(std::string(keys::kTab) + std::string(keys::kTab) + "SN9" + std::string(keys::kF2));
    ASSERT_TRUE(WaitForRowText(session, kCodeRow, "SN9"));
    ASSERT_TRUE(session.WaitForText("Change fields in this record"));
    session.Type("E");
    ASSERT_TRUE(session.WaitForText("Search for a record on a code or name"));

    // A printed listing by serial number.
    session.Type("L");
    ASSERT_TRUE(session.WaitForText("Send list of records to the screen"));
    session.Type("P");
    ASSERT_TRUE(session.WaitForText("Sort records by DSN NUMBER"));
    session.Type("D");
    // The return of this menu shows that the listing is finished, so LPT1 can be read as a whole.
    ASSERT_TRUE(session.WaitForText("List qel records to the screen or the printer"));
    ASSERT_TRUE(session.WaitForText("     3 records"));
    const std::string heading =
        "\r\nDEPT  DEPT SER                       SOFTWARE          SOFTWARE VERSION     ASDP\r\n"
        "NAME   NUMBER      MANUFACTURER       TITLE             NUMBER &  CAT       NUMBER\r\n" +
        std::string(82, '-') + "\r\n\r\n\r\n";
    // The order proves that the serial number index followed the update: the former SN1 now comes
    // last, as SN9.
    EXPECT_EQ(test_support::ReadFileIfAny(dir + "/LPT1"), heading + PrintedRecord("OPS", "SN2", "A2") +
                                                PrintedRecord("BUDGET", "SN3", "A3") +
                                                PrintedRecord("ACCT", "SN9", "A1"));
    session.Type("Q");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
  // The files are checked only after the program has ended, so this sees what it left on disk.
  // Three records, not four: the update must not have added one.
  EXPECT_EQ(entry_test::CheckDatabaseIn(dir, config), entry_test::NoProblems());
  EXPECT_EQ(entry_test::RecordsInUseIn(dir, config).size(), 3u);
  {
    // The same records after a restart; then delete them all.
    e2e::Session session(e2e::ShellQuote(Binary()), {.directory = dir});
    ASSERT_TRUE(session.WaitForText("     3 records"));
    session.Type("F\r\r\r");
    ASSERT_TRUE(session.WaitForText("Change fields in this record"));
    // With all three prompts left empty, the walk runs by department: ACCT (SN9), BUDGET (SN3),
    // OPS (SN2).
    ASSERT_TRUE(WaitForRowText(session, kCodeRow, "SN9"));
    session.Type("N");
    ASSERT_TRUE(WaitForRowText(session, kCodeRow, "SN3"));
    session.Type("N");
    ASSERT_TRUE(WaitForRowText(session, kCodeRow, "SN2"));
    session.Type("D");
    ASSERT_TRUE(session.WaitForText("     2 records"));
    // SN2 was the last in this walk, so the record before it is shown after the delete. The same
    // happens with SN3, which leaves SN9.
    ASSERT_TRUE(WaitForRowText(session, kCodeRow, "SN3"));
    session.Type("D");
    ASSERT_TRUE(session.WaitForText("     1 record  "));
    ASSERT_TRUE(WaitForRowText(session, kCodeRow, "SN9"));
    session.Type("D");
    // With no record left to show, a message appears, and a key then leads back to the menu.
    ASSERT_TRUE(session.WaitForText(" Error: The database is now empty"));
    session.Type(" ");
    ASSERT_TRUE(session.WaitForText("     0 records"));
    ASSERT_TRUE(session.WaitForText("Search for a record on a code or name"));
    session.Type("Q");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
  EXPECT_EQ(entry_test::CheckDatabaseIn(dir, config), entry_test::NoProblems());
  EXPECT_TRUE(entry_test::RecordsInUseIn(dir, config).empty());
}

// A signal that ends the program must not cost a record already counted on the screen, nor leave
// an index that disagrees with the data. Each signal gets a data set of its own.
TEST(SoftwareEndToEnd, TerminationSignalsLeaveRecordsAndIndexesInStep) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::string dir = entry_test::MakeDataSetDirectory("SITE", 1);
    {
      e2e::Session session(e2e::ShellQuote(Binary()), {.directory = dir});
      ASSERT_TRUE(session.WaitForText("     0 records"));
      session.Type("A");
      ASSERT_TRUE(session.WaitForText("-Add Record"));
      TypeRecord(session, "K1", "A1", "ACCT");  // changes 2 and 3: nothing flushed yet
      TypeRecord(session, "K2", "A2", "OPS");
      // Both records must be in before the signal is sent, or the count of 2 below would depend on
      // timing.
      ASSERT_TRUE(session.WaitForText("     2 records"));
      ASSERT_EQ(::kill(session.ProgramPid(), signal), 0);
      // Any exit status will do; what matters is that the program ends by itself.
      EXPECT_TRUE(session.WaitForExit().has_value());
    }
    const auto& config = software_db::SoftwareConfig();
    EXPECT_EQ(entry_test::CheckDatabaseIn(dir, config), entry_test::NoProblems());
    EXPECT_EQ(entry_test::RecordsInUseIn(dir, config).size(), 2u);
  }
}

TEST(SoftwareEndToEnd, PrinterThatCannotBeWrittenAbandonsTheListing) {
  const std::string dir = entry_test::MakeDataSetDirectory("SITE", 1);
  // A directory in the printer file's place makes opening it for writing fail even for root, whom
  // file permissions would not stop.
  std::filesystem::create_directory(dir + "/LPT1");
  e2e::Session session(e2e::ShellQuote(Binary()), {.directory = dir});
  ASSERT_TRUE(session.WaitForText("     0 records"));
  session.Type("A");
  ASSERT_TRUE(session.WaitForText("-Add Record"));
  TypeRecord(session, "K1", "A1", "ACCT");
  ASSERT_TRUE(session.WaitForText("     1 record  "));
  // Esc alone, and its effect waited for: Esc with a letter at once is an
  // Alt chord.
  session.Type(keys::kEsc);
  ASSERT_TRUE(session.WaitForText("Add a new record to the database"));
  session.Type("LPD");
  ASSERT_TRUE(session.WaitForText(" Error: Printer error 5: LPT1 is a directory"))
      << session.Screen();
  // After the error the program must carry on: a key leads back to the list menu, and Q still ends
  // it with status 0.
  session.Type(" ");
  ASSERT_TRUE(session.WaitForText("List qel records to the screen or the printer"));
  session.Type("Q");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(entry_test::CheckDatabaseIn(dir, software_db::SoftwareConfig()), entry_test::NoProblems());
}

// Both programs can share a directory, their files differing only by the S in "qelS.DAT" and
// "qel.DAT".
TEST(SoftwareEndToEnd, LeavesTheHardwareFilesAlone) {
  const std::string dir = entry_test::MakeDataSetDirectory("SITE", 1);
  for (const char* name : {"qel.DAT", "qel.IXC", "qel.IXN", "qel.ixA"}) {
    std::string bytes = std::string(name) + " of the hardware program";
    std::FILE* file = std::fopen((dir + "/" + name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  // Taken before the program starts, as the state to compare with.
  auto before = entry_test::DirectoryContents(dir);
  {
    e2e::Session session(e2e::ShellQuote(Binary()), {.directory = dir});
    ASSERT_TRUE(session.WaitForText("     0 records"));
    session.Type("A");
    ASSERT_TRUE(session.WaitForText("-Add Record"));
    TypeRecord(session, "S1", "A1", "D1");
    ASSERT_TRUE(session.WaitForText("     1 record  "));
    session.Type(keys::kEsc);
    ASSERT_TRUE(session.WaitForText("Add a new record to the database"));
    session.Type("Q");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
  auto after = entry_test::DirectoryContents(dir);
  for (const auto& file : before) {
    // The prefix includes the dot, so "qelS.DAT", which may change, is not held to its old state.
    if (file.first == "QEL.CFG" || file.first.rfind("qel.", 0) == 0) {
      // Name and contents are compared together, so a file that was removed fails here as well as
      // one that was altered.
      EXPECT_NE(std::find(after.begin(), after.end(), file), after.end()) << file.first;
    }
  }
}

}  // namespace
