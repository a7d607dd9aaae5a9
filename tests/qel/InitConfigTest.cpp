// qel init and qel config: the bytes of QEL.CFG, every refusal with its
// reason and nothing written, and the questions asked in a terminal.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/qel/QelRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"
#include "tests/support/SiteConfig.h"

namespace {

using qeltest::Qel;

// Three runs share one directory on purpose: config reads the record init wrote, and the last init
// meets it and has to replace it.
TEST(QelInit, WritesTheRecordAndConfigShowsItInWords) {
  const std::string dir = test_support::MakeTempDirectory("e2e");
  // Ö is code 153 in code page 437; 37 characters fill the name.
  const std::string site = "\xC3\x96lwerk Nord Kontor 1234567890 ABCDEF";
  // The shell side passes UTF-8, where Ö is the two bytes C3 96; the record holds it as the single
  // byte 99 hex.
  e2e::RunResult init = Qel(dir, {"init", "--site", site, "--printer", "4"});
  ASSERT_EQ(init.status, 0) << init.err;
  // The whole file is compared, so padding and length count as well as the name and the printer
  // type.
  EXPECT_EQ(test_support::ReadFileIfAny(dir + "/QEL.CFG"), test_support::SiteConfigBytes("\x99lwerk Nord Kontor 1234567890 ABCDEF", 4));

  e2e::RunResult config = Qel(dir, {"config"});
  EXPECT_EQ(config.status, 0);
  // Here the conversion runs backwards: byte 99 hex must come out as C3 96 again, so the output
  // can be compared with the same `site` text that went in.
  EXPECT_EQ(config.out, "Site: " + site + "\nPrinter type: 4 (HP PCL: compressed pitch (ESC & k 2 S), "
                        "reset to 10 characters per inch (ESC & k 0 S))\n");

  // Without --force this run would end with status 2, since QEL.CFG exists by now. The new name is
  // shorter than the old one, so leftover bytes of the old name would show in the comparison
  // below.
  e2e::RunResult forced = Qel(dir, {"-C", dir, "init", "--site", "Ferngrove", "--printer", "1", "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(test_support::ReadFileIfAny(dir + "/QEL.CFG"), test_support::SiteConfigBytes("Ferngrove", 1));
}

// Each case gets a directory of its own, so a file planted or written by one cannot decide the
// next.
TEST(QelInit, RefusalsSayWhyAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    // Whether a valid QEL.CFG for "OLD", type 2, is in place before the run.
    bool existing;
    // 2 for a value or a file that is refused, 3 for an option that is missing.
    int status;
    // The complete standard error, compared exactly; it also labels the case when a check fails.
    std::string message;
  };
  // Each row has one thing wrong, so the message can come from nothing else. 38 letters are one
  // over the limit of 37; the euro sign is well-formed UTF-8 without a place in the code page,
  // while the byte FF cannot occur in UTF-8 at all.
  const std::vector<Case> cases = {
      {{"--site", "Ferngrove", "--printer", "1"}, true, 2,
       "qel init: QEL.CFG is already there; it is kept (--force replaces it)\n"},
      {{"--site", std::string(38, 'A'), "--printer", "1"}, false, 2,
       "qel init: site name refused: the name has 38 characters; the record holds at most 37\n"},
      {{"--site", "Caf\xE2\x82\xAC", "--printer", "1"}, false, 2,
       "qel init: site name refused: the character \xE2\x82\xAC (U+20AC) has no code in code page 437\n"},
      {{"--site", "Tab\there", "--printer", "1"}, false, 2,
       "qel init: site name refused: the control character U+0009, which a field cannot hold\n"},
      {{"--site", "Bad\xFF", "--printer", "1"}, false, 2,
       "qel init: site name refused: the text is not valid UTF-8\n"},
      {{"--printer", "1"}, false, 3, "qel init: the site name is needed (--site NAME)\n"},
      {{"--site", "Ferngrove"}, false, 3, "qel init: the printer type is needed (--printer N)\n"},
  };
  for (const Case& c : cases) {
    const std::string dir = test_support::MakeTempDirectory("e2e");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before qel starts.
    if (c.existing) std::ofstream(dir + "/QEL.CFG") << test_support::SiteConfigBytes("OLD", 2);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "init");
    e2e::RunResult run = Qel(dir, args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_EQ(run.err, c.message);
    // An expected empty text stands for no record written; a record that was there must keep its
    // bytes.
    EXPECT_EQ(test_support::ReadFileIfAny(dir + "/QEL.CFG"), c.existing ? test_support::SiteConfigBytes("OLD", 2) : "") << c.message;
  }
}

// The order matters: the first run needs the directory empty, the second finds the five bytes
// written in between. A missing file is reported on standard output with status 1, a short one on
// standard error with status 2.
TEST(QelConfig, MissingAndShortFiles) {
  const std::string dir = test_support::MakeTempDirectory("e2e");
  e2e::RunResult missing = Qel(dir, {"config"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "No QEL.CFG here: the programs will not start (qel init writes one)\n");
  std::ofstream(dir + "/QEL.CFG") << "short";
  e2e::RunResult shortFile = Qel(dir, {"config"});
  EXPECT_EQ(shortFile.status, 2);
  EXPECT_EQ(shortFile.err, "qel config: QEL.CFG cannot be read or is shorter than 42 bytes: the programs "
                           "will stop with an input/output error\n");
}

TEST(QelCommandLine, HelpVersionAndUsage) {
  const std::string dir = test_support::MakeTempDirectory("e2e");
  EXPECT_EQ(Qel(dir, {"--version"}).out,
            "qel (QEL) 2.12\nCopyright (c) 2026 The QEL developers\n"
            "License: MIT <https://opensource.org/licenses/MIT>\n");
  e2e::RunResult help = Qel(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  // One sentence is searched for, so the rest of the help text can change without breaking this
  // test.
  EXPECT_NE(help.out.find("Exit codes: 0 done, 1 nothing to do or nothing found, 2 refused or bad input, 3 usage."),
            std::string::npos);
  EXPECT_EQ(Qel(dir, {}).status, 3);
  EXPECT_EQ(Qel(dir, {"frobnicate"}).status, 3);
  // A refused printer number counts as a usage error (3), unlike a refused site name (2). The site
  // is given so that its absence is not what causes the 3.
  EXPECT_EQ(Qel(dir, {"init", "--printer", "70000", "--site", "X"}).status, 3);
  // The directory was not created. Status 3 instead of config's 1 for a missing QEL.CFG shows that
  // the failed change of directory ends the run before the command looks for the file.
  e2e::RunResult noDir = Qel(dir, {"-C", dir + "/none", "config"});
  EXPECT_EQ(noDir.status, 3);
  EXPECT_EQ(noDir.err, "qel: cannot enter " + dir + "/none: No such file or directory\n");
}

// With neither option given, the site is asked for first and the printer second. Each answer is
// typed after its question has appeared, and \r is the Enter key.
TEST(QelInit, AsksForBothInATerminal) {
  const std::string dir = test_support::MakeTempDirectory("e2e");
  e2e::Session session(e2e::ShellQuote(QEL_PATH) + " init", {.directory = dir});
  ASSERT_TRUE(session.WaitForText("Site name (at most 37 characters):"));
  session.Type("Ferngrove Depot\r");
  ASSERT_TRUE(session.WaitForText("Printer type"));
  session.Type("3\r");
  // Waiting for the exit comes before reading the file, which may not be complete while the
  // program still runs.
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(test_support::ReadFileIfAny(dir + "/QEL.CFG"), test_support::SiteConfigBytes("Ferngrove Depot", 3));
}

}  // namespace
