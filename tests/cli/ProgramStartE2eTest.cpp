// The real programs' command lines: --help, --version and bad arguments
// touch nothing, in an empty directory and in a data set; -C DIR from
// another directory gives the screen and the files of a start inside DIR.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Version.h"
#include "entry/Record.h"
#include "hardware_db/HardwareConfig.h"
#include "software_db/SoftwareConfig.h"
#include "tests/e2e/Harness.h"
#include "tests/entry/E2eSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace fs = std::filesystem;

struct ProgramUnderTest {
  std::string name;
  std::string path;
  bool terminal;          // a text-screen program (qelcheck is not)
  int usageExit;
  std::string ready;      // on the screen once it waits at its menu
  std::string quit;       // the keys that end it from there
  std::string noConfig;   // on the screen when QEL.CFG is missing
  std::string noConfigKeys;
};

const std::vector<ProgramUnderTest>& Programs() {
  static const std::vector<ProgramUnderTest> programs = {
      {"software_db", SOFTWARE_DB_PATH, true, 2, "Add a new record to the database", "Q",
       "CAN NOT FIND QEL.CFG FILE. PLEASE RUN QEL.EXE", "\r"},
      {"hardware_db", HARDWARE_DB_PATH, true, 2, "Add a new record to the database", "Q",
       "CAN NOT FIND QEL.CFG FILE.  PLEASE RUN THE INSTALL PROGRAM", ""},
      {"printout", PRINTOUT_PATH, true, 2, "Enter Choice:", "9",
       "CAN NOT FIND QEL.CFG FILE.  PLEASE RUN THE INST", ""},  // wrapped in its window
      {"qelcheck", QELCHECK_PATH, false, 3, "", "", "", ""},
  };
  return programs;
}

entry::RecordBuffer Record(const entry::EntryConfig& config, const std::string& code,
                           const std::string& dept) {
  entry::RecordBuffer record {};
  entry::SetFieldText(record, config.Layout->CodeIndex().KeyField, code);
  entry::SetFieldText(record, config.Layout->NameIndex().KeyField, dept);
  entry::SetFieldText(record, config.Layout->AsdpIndex().KeyField, "A-" + code);
  return record;
}

// Both databases with two records each. With `unclean`, the software
// database's lock marker is left behind as after a crash, so that any real
// start would check and rewrite its files.
std::string MakeDataSet(bool unclean) {
  const std::string dir = entry_test::MakeDataSetDirectory("NORTHWIND LABS", 1);
  for (const entry::EntryConfig* config : {&software_db::SoftwareConfig(), &hardware_db::HardwareConfig()}) {
    entry_test::SeedDatabaseIn(dir, *config,
                               {Record(*config, "SN-100", "ACCT"), Record(*config, "SN-200", "OPS")});
  }
  if (unclean) std::ofstream(dir + "/qelS.LCK") << "open for writing by process 4242\n";
  return dir;
}

// Every entry of a directory with its bytes and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot(const std::string& dir) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> entries;
  for (const auto& [name, bytes] : entry_test::DirectoryContents(dir)) {
    entries[name] = {bytes, fs::last_write_time(dir + "/" + name)};
  }
  return entries;
}

// The lines after the first of every program's --version, qel's too.
const std::string kCopyrightAndLicence =
    "Copyright (c) 2026 The QEL developers\n"
    "License: MIT <https://opensource.org/licenses/MIT>\n";

std::string Join(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

TEST(ProgramStart, HelpVersionAndBadArgumentsTouchNothing) {
  struct Line {
    std::vector<std::string> args;
    enum { kHelp, kVersion, kBad } kind;
  };
  const std::vector<Line> lines = {
      {{"--help"}, Line::kHelp},
      {{"-h"}, Line::kHelp},
      {{"--version"}, Line::kVersion},
      {{"-C", ".", "--help"}, Line::kHelp},
      {{"--bogus"}, Line::kBad},
      {{"-C"}, Line::kBad},
      {{"-C", "/nonexistent/qel"}, Line::kBad},
      {{"one", "two"}, Line::kBad},
  };
  const std::vector<std::string> dirs = {test_support::MakeTempDirectory("e2e"), MakeDataSet(true)};
  for (const ProgramUnderTest& program : Programs()) {
    for (const std::string& dir : dirs) {
      for (const Line& line : lines) {
        SCOPED_TRACE(program.name + " " + Join(line.args) + " in " + dir);
        const auto before = Snapshot(dir);
        std::vector<std::string> argv = {program.path};
        argv.insert(argv.end(), line.args.begin(), line.args.end());
        e2e::RunResult run = e2e::RunWithoutTerminal(argv, dir);
        switch (line.kind) {
          case Line::kHelp:
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out.rfind("Usage: " + program.name + " [-C DIR]", 0), 0u) << run.out;
            EXPECT_NE(run.out.find("--version"), std::string::npos);
            EXPECT_EQ(run.err, "");
            break;
          case Line::kVersion:
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, program.name + " (QEL) " + cli::kVersion + "\n" + kCopyrightAndLicence);
            EXPECT_EQ(run.err, "");
            break;
          case Line::kBad:
            EXPECT_EQ(run.status, program.usageExit);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.rfind(program.name + ": ", 0), 0u) << run.err;
            if (line.args.size() != 2 || line.args[0] != "-C") {
              EXPECT_NE(run.err.find("\nUsage: " + program.name + " [-C DIR]"), std::string::npos)
                  << run.err;
            }
            break;
        }
        EXPECT_EQ(Snapshot(dir), before);
      }
    }
  }
}

// qel has its own command-line reader and its own usage code (3: its 2 means
// refused), but the same promise: help, version and a bad line, for the tool
// and each of its subcommands, touch nothing.
TEST(ProgramStart, QelHelpVersionAndBadArgumentsTouchNothing) {
  const e2e::RunResult help = e2e::RunWithoutTerminal({QEL_PATH, "--help"}, test_support::MakeTempDirectory("e2e"));
  ASSERT_EQ(help.status, 0);
  std::vector<std::string> subcommands;
  std::istringstream lines(help.out.substr(help.out.find("\nSubcommands:\n") + 1));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
    subcommands.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  ASSERT_GE(subcommands.size(), 10u) << help.out;
  ASSERT_EQ(subcommands.front(), "init") << help.out;

  struct Line {
    std::vector<std::string> args;
    int status;
  };
  std::vector<Line> cases = {
      {{"--help"}, 0}, {{"--version"}, 0}, {{"-C", ".", "--help"}, 0},
      {{}, 3}, {{"--bogus"}, 3}, {{"frobnicate"}, 3}, {{"-C", "/nonexistent/qel", "config"}, 3},
  };
  for (const std::string& subcommand : subcommands) {
    cases.push_back({{subcommand, "--help"}, 0});
    cases.push_back({{subcommand, "--bogus"}, 3});
  }
  const std::vector<std::string> dirs = {test_support::MakeTempDirectory("e2e"), MakeDataSet(true)};
  for (const std::string& dir : dirs) {
    for (const Line& c : cases) {
      SCOPED_TRACE("qel " + Join(c.args) + " in " + dir);
      const auto before = Snapshot(dir);
      std::vector<std::string> argv = {QEL_PATH};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      const e2e::RunResult run = e2e::RunWithoutTerminal(argv, dir);
      EXPECT_EQ(run.status, c.status) << run.out << run.err;
      if (c.status == 0) {
        EXPECT_NE(run.out, "");
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_EQ(run.out, "");
        // CLI11's own messages point to --help; qel's start with its name.
        EXPECT_TRUE(run.err.rfind("qel: ", 0) == 0 || run.err.find("--help") != std::string::npos)
            << run.err;
      }
      EXPECT_EQ(Snapshot(dir), before);
    }
  }
}

// A help or a version that standard output could not take (a full disk)
// is a failure, said on standard error.
TEST(ProgramStart, WriteErrorOnStandardOutputEndsWithOne) {
  const std::string dir = test_support::MakeTempDirectory("e2e");
  std::vector<std::pair<std::string, std::string>> runs;
  for (const ProgramUnderTest& program : Programs()) runs.emplace_back(program.name, program.path);
  runs.emplace_back("qel", QEL_PATH);
  for (const auto& [name, path] : runs) {
    for (const char* option : {"--help", "-h", "--version"}) {
      SCOPED_TRACE(name + " " + option + " >/dev/full");
      const e2e::RunResult run = e2e::RunWithoutTerminal(
          {"/bin/sh", "-c", e2e::ShellQuote(path) + " " + option + " >/dev/full"}, dir);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.err, name + ": write error: No space left on device\n");
    }
  }
  EXPECT_EQ(entry_test::DirectoryContents(dir).size(), 0u);
}

TEST(ProgramStart, QelVersionIsSaidAsEveryProgramSaysIt) {
  const e2e::RunResult run = e2e::RunWithoutTerminal({QEL_PATH, "--version"}, test_support::MakeTempDirectory("e2e"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("qel (QEL) ") + cli::kVersion + "\n" + kCopyrightAndLicence);
  EXPECT_EQ(run.err, "");
}

TEST(ProgramStart, HelpInATerminalIsPlainText) {
  const std::string dir = MakeDataSet(true);
  const auto before = Snapshot(dir);
  for (const ProgramUnderTest& program : Programs()) {
    if (!program.terminal) continue;
    SCOPED_TRACE(program.name);
    e2e::Session session("exec " + e2e::ShellQuote(program.path) + " --help",
                         {.directory = dir, .keepPane = true});
    ASSERT_EQ(session.WaitForExit(), 0) << session.Screen();
    const std::string usage = "Usage: " + program.name + " [-C DIR]";
    ASSERT_TRUE(session.WaitForText(usage)) << session.Screen();
    const std::vector<std::string> rows = session.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], usage) << session.Screen();
    EXPECT_EQ(Snapshot(dir), before);
  }
}

// Runs a text-screen program (`program`: its command line) and returns its
// screen once it has drawn all of it: for a program that waits at a menu,
// once `wait` is there and the program waits for a key (after which `keys`
// end it); for one that ends by itself (no `keys`), the screen it left,
// read from a pane kept open after the end.
std::string ScreenOfARun(const std::string& program, const std::string& directory,
                         const std::string& wait, const std::string& keys) {
  e2e::Session session("exec " + program, {.directory = directory, .keepPane = keys.empty()});
  EXPECT_TRUE(session.WaitForText(wait)) << session.Screen();
  if (keys.empty()) {
    EXPECT_EQ(session.WaitForExit(), 0) << session.Screen();
  }
  const std::optional<std::string> screen = session.SettledScreen();
  EXPECT_TRUE(screen.has_value()) << session.Screen();
  if (!keys.empty()) {
    session.Type(keys);
    EXPECT_EQ(session.WaitForExit(), 0) << session.Screen();
  }
  return screen.value_or("");
}

TEST(ProgramStart, MinusCActsAsAStartInsideTheDirectory) {
  for (const ProgramUnderTest& program : Programs()) {
    for (bool dataSet : {true, false}) {
      SCOPED_TRACE(program.name + (dataSet ? " in a data set" : " in an empty directory"));
      const std::string inside = dataSet ? MakeDataSet(false) : test_support::MakeTempDirectory("e2e");
      const std::string given = test_support::MakeTempDirectory("e2e");
      fs::copy(inside, given, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      const std::string elsewhere = test_support::MakeTempDirectory("e2e");
      const std::string binary = e2e::ShellQuote(program.path);

      if (program.terminal) {
        const std::string& wait = dataSet ? program.ready : program.noConfig;
        const std::string& keys = dataSet ? program.quit : program.noConfigKeys;
        const std::string plain = ScreenOfARun(binary, inside, wait, keys);
        const std::string withC = ScreenOfARun(binary + " -C " + e2e::ShellQuote(given),
                                               elsewhere, wait, keys);
        EXPECT_EQ(withC, plain);
      } else {
        e2e::RunResult plain = e2e::RunWithoutTerminal({program.path}, inside);
        e2e::RunResult withC = e2e::RunWithoutTerminal({program.path, "-C", given}, elsewhere);
        EXPECT_EQ(withC.status, plain.status);
        EXPECT_EQ(withC.out, plain.out);
        if (dataSet) {
          EXPECT_NE(plain.out.find("qelcheck: all is well"), std::string::npos) << plain.out;
        } else {
          EXPECT_EQ(plain.status, 3);
          EXPECT_EQ(withC.err, "qelcheck: no data set here: neither qelS.DAT nor qel.DAT (nor their index files) "
                               "is in " + given + "\n");
        }
      }
      EXPECT_EQ(entry_test::DirectoryContents(given), entry_test::DirectoryContents(inside));
      EXPECT_EQ(entry_test::DirectoryContents(elsewhere).size(), 0u);
      if (dataSet) {
        EXPECT_EQ(entry_test::CheckDatabaseIn(given, software_db::SoftwareConfig()),
                  std::vector<std::string>{});
      }
    }
  }
}

}  // namespace
