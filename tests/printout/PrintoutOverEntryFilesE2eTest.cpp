// The three real programs one after the other in one directory, each in a
// real terminal (tmux): software_db and hardware_db store records typed into
// their forms, then printout prints reports over the files they wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/Harness.h"
#include "tests/entry/E2eSupport.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace keys = e2e::keys;

// A field padded to `width`, with at least `least` blanks after it.
std::string Pad(std::string text, std::size_t width, std::size_t least = 1) {
  text.resize(std::max(width, text.size() + least), ' ');
  return text;
}

std::string Tabs(int n) { return std::string(static_cast<std::size_t>(n), '\t'); }

class PrintoutOverEntryFiles : public ::testing::Test {
 protected:
  // Site "E2E", printer type 0: no control bytes, so LPT1 holds only text.
  void SetUp() override { dir_ = entry_test::MakeDataSetDirectory("E2E", 0); }
  void TearDown() override { std::system(("rm -rf " + e2e::ShellQuote(dir_)).c_str()); }

  // Starts an entry program, adds the records (each a string of keys ending
  // with F2), and quits.
  void AddWith(const char* binary, const std::string& title, const std::vector<std::string>& records) {
    e2e::Session session("exec " + e2e::ShellQuote(binary), {.directory = dir_});
    ASSERT_TRUE(session.WaitForText(title)) << session.Screen();
    session.Type("A");
    ASSERT_TRUE(session.WaitForText("-Add Record")) << session.Screen();
    for (std::size_t i = 0; i < records.size(); ++i) {
      session.Type(records[i] + std::string(keys::kF2));
      const std::string count = std::to_string(i + 1) + (i == 0 ? " record  " : " records ");
      ASSERT_TRUE(session.WaitForText(count)) << session.Screen();
    }
    session.Type(std::string(keys::kEsc));
    ASSERT_TRUE(session.WaitForText("Add a new record to the database")) << session.Screen();
    session.Type("Q");
    ASSERT_EQ(session.WaitForExit(), 0);
  }

  std::string dir_;
};

TEST_F(PrintoutOverEntryFiles, ReportsPrintWhatTheEntryProgramsStored) {
  // Software: dates, DEPT SER NUM, ASDP, DEPT, DIVISION, JON, CATEGORY,
  // MANUFACTURER, SOFTWARE TITLE, VERSION NUMBER.
  AddWith(SOFTWARE_DB_PATH, "E2E QEL SOFTWARE PROGRAM",
          {Tabs(2) + "SN-1\tA-1\tfinance\tops\t\tLANG\tAcme\tCompiler\t2.0",
           Tabs(2) + "SN-2\tA-2\tsales\tops\t\tWP\tAcme\tWriter\t1.1"});
  // Hardware: dates, PLANT PROPERTY NUMBER, ASDP, DEPT, DIVISION, JON,
  // DEDICATED SYSTEM, ITEM.
  AddWith(HARDWARE_DB_PATH, "E2E  QEL HARDWARE PROGRAM",
          {Tabs(2) + "PP-9\tA-9\tfinance\taudit\t\tyes\tServer rack",
           Tabs(2) + "PP-10\tA-10\tfinance\taudit\t\tno\tDesk lamp"});

  e2e::Session session("exec " + e2e::ShellQuote(QEL_PRINTOUT_BINARY), {.directory = dir_});
  ASSERT_TRUE(session.WaitForText("RECORDS IN USE:  2 HARDWARE 2 SOFTWARE")) << session.Screen();
  session.Type("8");
  ASSERT_TRUE(session.WaitForText("ENTER NUMBER FOR CORRESPONDING PROGRAM:")) << session.Screen();
  session.Type("5");  // LANGUAGE
  ASSERT_TRUE(session.WaitForText("5.  LANGUAGE PROGRAMS")) << session.Screen();
  session.Type("9");
  ASSERT_TRUE(session.WaitForText("Enter Choice:")) << session.Screen();
  session.Type("4");
  ASSERT_TRUE(session.WaitForText("Enter Choice:")) << session.Screen();
  session.Type("9");
  ASSERT_EQ(session.WaitForExit(), 0);

  const std::string languageListing =
      std::string(44, ' ') + "SOFTWARE LISTING OF LANGUAGE SOFTWARE\r\n" + "\r\n" +
      "DEPARTMENT          QEL NUM          TITLE                 VERSION NUMBER      BLDG" +
      "      ROOM        COST         DEPT SERIAL NUMBER\r\n" + std::string(158, '-') + "\r\n" +
      "\r\n" + Pad("finance", 19) + Pad("A-1", 20, 3) + Pad("Compiler", 25, 2) + Pad("2.0", 20) +
      Pad("", 10, 2) + Pad("", 10, 2) + "$ " + Pad("", 12, 2) + Pad("SN-1", 20, 2) + "\r\n" +
      "\x0C";
  const std::string dedicatedListing =
      std::string(47, ' ') + "DEDICATED SYSTEM LISTING\r\n" + "\r\n" +
      "DEPARTMENT      PLANT PROPERTY NUMBER                      ITEM                         " +
      "            BLDG      ROOM        QEL NU. \r\n" + std::string(158, '-') + "\r\n" + "\r\n" +
      Pad("finance", 15, 2) + Pad("PP-9", 25, 4) + Pad("Server rack", 60, 3) + Pad("", 10, 2) +
      Pad("", 10, 2) + "  " + Pad("A-9", 15, 3) + "\r\n" + "\x0C";
  EXPECT_EQ(test_support::ReadFileIfAny(dir_ + "/LPT1"), languageListing + dedicatedListing);
}

}  // namespace
