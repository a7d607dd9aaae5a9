// Ctrl-C ends every screen of the real programs in a terminal (tmux), at
// 80x25 and while the terminal is too small (80x24): the terminal comes back
// as it was before the program (its previous lines, its modes, the normal
// screen), with "Program terminated by user" on it, and no file is created.
// Where QEL.CFG is missing, a line says how to make one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "entry/Record.h"
#include "hardware_db/HardwareConfig.h"
#include "software_db/SoftwareConfig.h"
#include "tests/e2e/Harness.h"
#include "tests/entry/E2eSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

constexpr char kBefore[] = "LINE BEFORE THE PROGRAM";
constexpr char kTooSmall[] = "Ctrl-C quits.";

struct Case {
  const char* name;
  const char* program;
  bool dataSet;        // a QEL.CFG and both databases; else an empty directory
  int rows;            // 25, or 24: too small
  const char* ready;   // on the screen where the Ctrl-C is typed
  const char* before = "";  // typed there before the Ctrl-C
  const char* way = "";     // typed at printout's menu to get there
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"software_db without QEL.CFG", SOFTWARE_DB_PATH, false, 25, "PRESS RETURN TO CONTINUE",
       "abc"},
      {"software_db without QEL.CFG, too small", SOFTWARE_DB_PATH, false, 24, kTooSmall},
      {"software_db main menu", SOFTWARE_DB_PATH, true, 25, "Add a new record to the database"},
      {"software_db, too small", SOFTWARE_DB_PATH, true, 24, kTooSmall},
      {"hardware_db main menu", HARDWARE_DB_PATH, true, 25, "Add a new record to the database"},
      {"printout menu", PRINTOUT_PATH, true, 25, "Enter Choice:"},
      {"printout, too small", PRINTOUT_PATH, true, 24, kTooSmall},
      {"printout department selection", PRINTOUT_PATH, true, 25, "SELECTION:", "", "2"},
      {"printout division selection, half typed", PRINTOUT_PATH, true, 25, "SELECTION:", "fin",
       "7"},
      {"printout category menu", PRINTOUT_PATH, true, 25, "ENTER NUMBER FOR CORRESPONDING PROGRAM",
       "", "8"},
  };
  return cases;
}

entry::RecordBuffer Record(const entry::EntryConfig& config, const std::string& code) {
  entry::RecordBuffer record{};
  entry::SetFieldText(record, config.Layout->CodeIndex().KeyField, code);
  entry::SetFieldText(record, config.Layout->NameIndex().KeyField, "OPS");
  entry::SetFieldText(record, config.Layout->AsdpIndex().KeyField, "A-" + code);
  return record;
}

std::string MakeDirectory(bool dataSet) {
  if (!dataSet) return test_support::MakeTempDirectory("e2e");
  const std::string dir = entry_test::MakeDataSetDirectory("BRIGHTWATER ANNEX", 1);
  for (const entry::EntryConfig* config :
       {&software_db::SoftwareConfig(), &hardware_db::HardwareConfig()}) {
    entry_test::SeedDatabaseIn(dir, *config, {Record(*config, "BW-1"), Record(*config, "BW-2")});
  }
  return dir;
}

std::set<std::string> FileNames(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : entry_test::DirectoryContents(dir)) names.insert(name);
  return names;
}

TEST(CtrlC, EndsEveryScreenAndGivesTheTerminalBack) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeDirectory(c.dataSet);
    const std::set<std::string> filesBefore = FileNames(dir);
    const test_support::TempDir scratch("e2e");
    const std::string modesBefore = scratch.Path() + "/modes";
    // The terminal's modes and a line of its own before the program starts.
    const std::string command = "stty -g >" + e2e::ShellQuote(modesBefore) + "; echo '" +
                                kBefore + "'; exec " + e2e::ShellQuote(c.program);
    e2e::Options options{.directory = dir, .rows = c.rows, .keepPane = true};
    e2e::Session session(command, options);
    if (*c.way != '\0') {
      ASSERT_TRUE(session.WaitForText("Enter Choice:")) << session.Screen();
      session.Type(c.way);
    }
    ASSERT_TRUE(session.WaitForWords(c.ready)) << session.Screen();
    session.Type(c.before);
    const auto typed = std::chrono::steady_clock::now();
    session.Type(e2e::keys::kCtrlC);
    ASSERT_EQ(session.WaitForExit(), 0) << session.Screen();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - typed).count();
    std::printf("%s: ended %.3f s after the Ctrl-C\n", c.name, seconds);

    EXPECT_TRUE(session.WaitForText("Program terminated by user")) << session.Screen();
    const std::string screen = session.Screen();
    EXPECT_NE(screen.find(kBefore), std::string::npos) << screen;
    EXPECT_EQ(screen.find(c.ready), std::string::npos) << "the program's screen stayed:\n"
                                                       << screen;
    EXPECT_EQ(screen.find("qel init --site NAME") != std::string::npos, !c.dataSet) << screen;
    EXPECT_EQ(session.Query("#{alternate_on}"), "0");
    const e2e::RunResult modes =
        e2e::RunWithoutTerminal({"stty", "-F", session.Query("#{pane_tty}"), "-g"}, dir);
    EXPECT_EQ(modes.out, test_support::ReadFileIfAny(modesBefore));

    std::set<std::string> expected = filesBefore;
    if (c.program == std::string(PRINTOUT_PATH) && c.dataSet) {
      expected.insert("LPT1");  // the printer's start sequence, sent with every menu
    } else if (c.dataSet) {
      // An entry program ended without Quit leaves its writer's marker, so
      // that the next start checks its files.
      expected.insert(c.program == std::string(SOFTWARE_DB_PATH) ? "qelS.LCK" : "qel.LCK");
    }
    EXPECT_EQ(FileNames(dir), expected);
  }
}

}  // namespace
