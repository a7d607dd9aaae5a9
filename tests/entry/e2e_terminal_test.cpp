// The entry programs in real terminals where a terminal differs from the PC
// keyboard and screen: Alt chords, a paste, a window too small for the
// screen, terminal types that cannot show it, terminals without colours.
// Each typing test runs under the terminal types named in kTerminals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hardware_db/HardwareConfig.h"
#include "records/HardwareRecord.h"
#include "tests/e2e/Harness.h"
#include "tests/entry/E2eSupport.h"
#include "tests/entry/EntryTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WholeFiles.h"
#include "tests/support/CaseNames.h"

namespace {

namespace keys = e2e::keys;
using entry_test::WaitForRowText;
using Clock = std::chrono::steady_clock;

// Screen rows of hardware form fields (form row + 3).
constexpr int kPlantPropertyRow = 6;
constexpr int kBuildingRow = 13;

std::string Hardware() { return HARDWARE_DB_PATH; }

std::string Repeat(std::string_view bytes, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += bytes;
  return out;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A hardware data set with `count` records PP01, PP02, ...
std::string DataSetWithRecords(int count) {
  const std::string dir = entry_test::MakeDataSetDirectory("PLANT", 1);
  std::vector<entry::RecordBuffer> records;
  for (int i = 1; i <= count; ++i) {
    char ppn[8];
    std::snprintf(ppn, sizeof ppn, "PP%02d", i);
    records.push_back(entry_test::MakeRecord(hardware_db::HardwareConfig(),
                                             {{2, ppn}, {3, "A" + std::to_string(i)}, {4, "OPS"}}));
  }
  if (count > 0) entry_test::SeedDatabaseIn(dir, hardware_db::HardwareConfig(), records);
  return dir;
}

std::vector<records::HardwareRecord> StoredRecords(const std::string& dir) {
  std::vector<records::HardwareRecord> out;
  for (const auto& [number, buffer] : entry_test::RecordsInUseIn(dir, hardware_db::HardwareConfig())) {
    records::HardwareRecord record;
    std::memcpy(&record, buffer.data(), sizeof record);
    out.push_back(record);
  }
  return out;
}

void ExpectInStep(const std::string& dir) {
  EXPECT_EQ(entry_test::CheckDatabaseIn(dir, hardware_db::HardwareConfig()), entry_test::NoProblems());
}

class TerminalTypes : public ::testing::TestWithParam<const char*> {
 protected:
  e2e::Options In(const std::string& dir) {
    e2e::Options options;
    options.directory = dir;
    options.term = GetParam();
    return options;
  }
};

// --- Alt chords ---------------------------------------------------------------

// What terminals send for Alt+letter and Alt+digit: Esc and the key at once
// (xterm with metaSendsEscape, rxvt, the Linux console, tmux), or the key
// with its eighth bit set, which a UTF-8 xterm sends as a character
// (Alt+f: U+00E6).
const std::string kAltChords = "\x1b" "f" "\x1b" "d" "\x1b" "D" "\x1b" "1" "\x1b" "0"
                               "\x1b\x1b[A" "\xc3\xa6";

TEST_P(TerminalTypes, AltChordsNeitherAbandonTheFormNorDeleteInBrowse) {
  const std::string dir = DataSetWithRecords(1);
  {
    e2e::Session session(e2e::ShellQuote(Hardware()), In(dir));
    ASSERT_TRUE(session.WaitForText("     1 record  "));
    session.Type("A");
    ASSERT_TRUE(session.WaitForText("-Add Record"));
    session.Type(Repeat(keys::kTab, 2) + "PQ" + kAltChords + "1");
    ASSERT_TRUE(WaitForRowText(session, kPlantPropertyRow, "PQ1")) << session.Screen();
    session.Type(std::string(keys::kTab) + "A9" + std::string(keys::kTab) + "OPS" +
                 std::string(keys::kF2));
    ASSERT_TRUE(session.WaitForText("     2 records")) << session.Screen();
    // Esc typed alone still leaves the form.
    session.Type(keys::kEsc);
    ASSERT_TRUE(session.WaitForText("Add a new record to the database")) << session.Screen();

    // In browse, d deletes without asking: Alt+d must not.
    session.Type("FPP01\r");
    ASSERT_TRUE(session.WaitForText("Change fields in this record"));
    ASSERT_TRUE(WaitForRowText(session, kPlantPropertyRow, "PP01"));
    session.Type(kAltChords + "\x1b" "e" "\x1b" "n");
    session.Type("N");  // a plain key after them shows they were read
    ASSERT_TRUE(WaitForRowText(session, kPlantPropertyRow, "PQ1")) << session.Screen();
    EXPECT_TRUE(session.WaitForText("     2 records"));
    session.Type("EQ");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
  ExpectInStep(dir);
  const auto records = StoredRecords(dir);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].PlantPropertyNumber.str(), "PQ1");
}

// Modified function and cursor keys as xterm, the VTE terminals, konsole
// and urxvt send them, and letters in xterm's modifyOtherKeys form: Alt+F2
// and Shift+F2 are not F2 (nothing is stored), Ctrl+Left is not Left, a
// capital stays a capital, and Ctrl-C in that form ends the program.
const std::string kModifiedKeys = "\x1b[1;3Q"     // Alt+F2, xterm and VTE
                                  "\x1bO3Q"       // Alt+F2, konsole
                                  "\x1b\x1b[12~"  // Alt+F2, urxvt
                                  "\x1b[1;2Q"     // Shift+F2
                                  "\x1b[1;5Q"     // Ctrl+F2
                                  "\x1b[1;3D"     // Alt+Left
                                  "\x1b[1;5D"     // Ctrl+Left
                                  "\x1b[1;2D";    // Shift+Left

TEST_P(TerminalTypes, ModifiedKeysAreNeverThePlainKey) {
  const std::string dir = DataSetWithRecords(1);
  {
    e2e::Session session(e2e::ShellQuote(Hardware()), In(dir));
    ASSERT_TRUE(session.WaitForText("     1 record  "));
    session.Type("A");
    ASSERT_TRUE(session.WaitForText("-Add Record"));
    session.Type(Repeat(keys::kTab, 2) + "PQ1" + std::string(keys::kTab) + "A9" +
                 std::string(keys::kTab) + "OPS" + kModifiedKeys);
    // A key after them shows they were read: a capital in modifyOtherKeys'
    // form, at the end of the field (no Left moved the cursor).
    session.Type("\x1b[27;2;88~");
    ASSERT_TRUE(session.WaitForText("OPSX")) << session.Screen();
    EXPECT_TRUE(session.WaitForText("     1 record  ")) << session.Screen();
    EXPECT_TRUE(session.WaitForText("-Add Record"));
    session.Type("\x1b[27;5;99~");  // Ctrl-C
    EXPECT_EQ(session.WaitForExit(), 0);
  }
  ExpectInStep(dir);
  EXPECT_EQ(StoredRecords(dir).size(), 1u);
}

// --- A paste ------------------------------------------------------------------

// 55 characters into the 5 of BUILDING NUMBER: 50 are refused, each with a
// beep. Before, each beep waited 200 ms (10 s for the paste) and Ctrl-C
// waited behind them.
TEST_P(TerminalTypes, PasteIsHandledAsFastAsItComesAndCtrlCEndsAtOnce) {
  const std::string dir = DataSetWithRecords(0);
  const std::string paste = Repeat("1234567890", 5) + "ABCDE";
  ASSERT_EQ(paste.size(), 55u);
  const std::string toBuilding = Repeat(keys::kTab, 2) + "PP1" + std::string(keys::kTab) + "A1" +
                                 std::string(keys::kTab) + "OPS" + Repeat(keys::kTab, 9);
  double pasteSeconds = 0;
  double ctrlCSeconds = 0;
  {
    e2e::Session session(e2e::ShellQuote(Hardware()), In(dir));
    ASSERT_TRUE(session.WaitForText("     0 records"));
    session.Type("A");
    ASSERT_TRUE(session.WaitForText("-Add Record"));
    session.Type(toBuilding);
    ASSERT_TRUE(WaitForRowText(session, kPlantPropertyRow, "PP1"));
    auto start = Clock::now();
    session.Type(paste + std::string(keys::kTab) + "R7");
    ASSERT_TRUE(WaitForRowText(session, kBuildingRow, "R7")) << session.Screen();
    pasteSeconds = SecondsSince(start);
    EXPECT_TRUE(WaitForRowText(session, kBuildingRow, "12345"));
    session.Type(keys::kF2);
    ASSERT_TRUE(session.WaitForText("     1 record  "));

    // The next record: the same paste, then Ctrl-C.
    session.Type(toBuilding);
    ASSERT_TRUE(WaitForRowText(session, kPlantPropertyRow, "PP1"));
    start = Clock::now();
    session.Type(paste + std::string(keys::kCtrlC));
    EXPECT_EQ(session.WaitForExit(), 0);
    ctrlCSeconds = SecondsSince(start);
    EXPECT_TRUE(session.WaitForText("Program terminated by user"));
  }
  // Half a second on a quiet machine; the bound leaves room for a loaded one
  // and still fails the 10 s of waiting beeps.
  EXPECT_LT(pasteSeconds, 3.0);
  EXPECT_LT(ctrlCSeconds, 3.0);
  std::printf("paste handled in %.3f s, paste and Ctrl-C ended in %.3f s\n", pasteSeconds,
              ctrlCSeconds);
  ExpectInStep(dir);
  const auto records = StoredRecords(dir);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].BuildingNumber.str(), "12345");
  EXPECT_EQ(records[0].RoomNumber.str(), "R7");
}

// --- A terminal too small -----------------------------------------------------

constexpr char kTooSmall[] = "QEL needs a terminal of at least 80 columns and 25 rows";

TEST_P(TerminalTypes, KeysTypedWhileTooSmallAreDropped) {
  const std::string dir = DataSetWithRecords(1);
  {
    e2e::Session session(e2e::ShellQuote(Hardware()), In(dir));
    ASSERT_TRUE(session.WaitForText("     1 record  "));
    const std::string mainScreen = session.Screen();

    session.Resize(60, 20);
    ASSERT_TRUE(session.WaitForWords(kTooSmall));
    session.Type("aHELLO");
    session.Type("fPP01\r");
    session.Resize(80, 25);
    ASSERT_TRUE(session.WaitForText("     1 record  "));
    EXPECT_EQ(session.Screen(), mainScreen);

    // In browse: a blind d deleted the record shown.
    session.Type("FPP01\r");
    ASSERT_TRUE(session.WaitForText("Change fields in this record"));
    const std::string browseScreen = session.Screen();
    session.Resize(70, 25);
    ASSERT_TRUE(session.WaitForWords(kTooSmall));
    session.Type("dD");
    session.Resize(80, 25);
    ASSERT_TRUE(session.WaitForText("Change fields in this record"));
    EXPECT_EQ(session.Screen(), browseScreen);
    session.Type("E");
    ASSERT_TRUE(session.WaitForText("Search for a record on a code or name"));

    // The keys still work once the screen is back; Ctrl-C works while small.
    session.Type("A");
    ASSERT_TRUE(session.WaitForText("-Add Record"));
    session.Resize(80, 24);
    ASSERT_TRUE(session.WaitForWords(kTooSmall));
    session.Type(std::string("HELLO") + std::string(keys::kCtrlC));
    EXPECT_EQ(session.WaitForExit(), 0);
  }
  ExpectInStep(dir);
  const auto records = StoredRecords(dir);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].PlantPropertyNumber.str(), "PP01");
}

TEST_P(TerminalTypes, ScreenListingWaitsWhileTooSmall) {
  const std::string dir = DataSetWithRecords(40);  // 70 ms a line: about 3 s
  e2e::Session session(e2e::ShellQuote(Hardware()), In(dir));
  ASSERT_TRUE(session.WaitForText("    40 records"));
  session.Type("LSP");
  ASSERT_TRUE(session.WaitForText("PP02")) << session.Screen();
  session.Resize(60, 20);
  ASSERT_TRUE(session.WaitForWords(kTooSmall));
  std::this_thread::sleep_for(std::chrono::seconds(4));  // longer than the whole listing
  session.Resize(80, 25);
  ASSERT_TRUE(session.WaitForText("QEL HARDWARE LISTING")) << session.Screen();
  EXPECT_FALSE(session.WaitForText("Hit any key to continue", 0)) << "ended unseen";
  EXPECT_FALSE(session.WaitForText("PP40", 0));
  ASSERT_TRUE(session.WaitForText("Hit any key to continue")) << session.Screen();
  EXPECT_TRUE(session.WaitForText("PP40"));
  session.Type(" ");
  ASSERT_TRUE(session.WaitForText("List qel records to the screen or the printer"));
  session.Type("Q");
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST_P(TerminalTypes, PrintedListingCarriesOnWhileTooSmall) {
  const std::string dir = DataSetWithRecords(8);  // unsorted: 200 ms a record
  e2e::Session session(e2e::ShellQuote(Hardware()), In(dir));
  ASSERT_TRUE(session.WaitForText("     8 records"));
  session.Type("LPU");
  ASSERT_TRUE(session.WaitForText("Esc - Exit"));  // the listing has begun
  session.Resize(60, 20);
  ASSERT_TRUE(session.WaitForWords(kTooSmall));
  EXPECT_TRUE(test_support::WaitUntil([&] {
    return test_support::ReadFileIfAny(dir + "/LPT1").find("PP08") != std::string::npos;
  }));
  EXPECT_TRUE(session.WaitForWords(kTooSmall, 0)) << "still too small while it printed";
  session.Resize(80, 25);
  ASSERT_TRUE(session.WaitForText("List qel records to the screen or the printer"));
  session.Type("Q");
  EXPECT_EQ(session.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTypes,
                         ::testing::Values("xterm-256color", "linux", "vt100"),
                         [](const auto& info) { return test_support::CaseName(info.param); });

// --- Terminal types that cannot show the screens ---------------------------------

TEST(TerminalTypeRefused, WithoutCursorAddressingOrTermNothingStarts) {
  struct Case {
    const char* name;
    const char* environment;  // before the program on the command line
    const char* message;
  };
  const Case cases[] = {
      {"dumb", "TERM=dumb",
       ": the terminal type \"dumb\" cannot place the cursor (its terminfo entry has no cup)"},
      {"unset", "env -u TERM", ": TERM is not set"},
      {"empty", "TERM=", ": TERM is not set"},
      {"unknown", "TERM=no-such-terminal", ": cannot use the terminal type \"no-such-terminal\""},
  };
  for (const char* binary : {HARDWARE_DB_PATH, SOFTWARE_DB_PATH, PRINTOUT_PATH}) {
    const std::string program = std::filesystem::path(binary).filename();
    for (const Case& c : cases) {
      SCOPED_TRACE(program + " " + c.name);
      const std::string dir = entry_test::MakeDataSetDirectory("PLANT", 1);
      const auto before = entry_test::DirectoryContents(dir);
      e2e::Session session(std::string(c.environment) + " " + e2e::ShellQuote(binary) +
                               "; echo \"STATUS $?\"",
                           {.directory = dir, .columns = 120});
      EXPECT_TRUE(session.WaitForText("STATUS 1")) << session.Screen();
      EXPECT_TRUE(session.WaitForText(program + c.message)) << session.Screen();
      EXPECT_EQ(entry_test::DirectoryContents(dir), before) << "nothing created";
    }
  }
}

// --- Terminals without colours ---------------------------------------------------

// The field boxes are black on light grey, the labels white on blue: without
// colours the boxes are underlined, the labels bold and reversed.
TEST(MonoTerminal, FieldBoxesAreUnderlinedApartFromTheLabels) {
  const struct {
    const char* term;
    std::string labelThenBox;  // the bytes sent for a label and its box
  } cases[] = {
      {"vt100", "PLANT PROPERTY NUMBER: \x1b[0;4m\x0f" + std::string(22, ' ') + "\x1b[0;1;7m\x0f"},
      {"xterm-mono", "PLANT PROPERTY NUMBER: \x1b[m\x1b[4m" + std::string(22, ' ') +
                         "\x1b[m\x1b[1m\x1b[7m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    const std::string dir = entry_test::MakeDataSetDirectory("PLANT", 1);
    const std::string output = test_support::MakeTempDirectory("e2e") + "/output";
    e2e::Options options;
    options.directory = dir;
    options.term = c.term;
    // The program starts on the line typed, once its output is captured.
    e2e::Session session("read line; exec " + e2e::ShellQuote(Hardware()), options);
    session.CaptureOutput(output);
    session.Type("\r");
    ASSERT_TRUE(session.WaitForText("     0 records"));
    ASSERT_TRUE(session.WaitForText("PLANT PROPERTY NUMBER:"));

    const e2e::Cell label = session.CellAt(5, kPlantPropertyRow);  // the P
    const e2e::Cell box = session.CellAt(30, kPlantPropertyRow);
    EXPECT_EQ(label.text, "P");
    EXPECT_TRUE(label.reverse && label.bold && !label.underline);
    EXPECT_TRUE(box.underline && !box.reverse);
    session.Type("Q");
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_NE(test_support::ReadFileIfAny(output).find(c.labelThenBox), std::string::npos);
  }
}

}  // namespace
