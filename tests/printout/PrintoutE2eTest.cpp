// The real printout binary in a real terminal (tmux): the menu it shows, a
// report printed to the file LPT1, the end on key 9, and the end at start-up
// without QEL.CFG. The data files are built with the keyed-file kit (the
// entry programs are not driven here).
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/Harness.h"
#include "tests/printout/PrintoutFixture.h"
#include "tests/printout/SampleData.h"
#include "tests/support/WholeFiles.h"

namespace printout_test {
namespace {

class PrintoutE2e : public PrintoutTest {
 protected:
  std::string Command() const {
    return "exec " + e2e::ShellQuote(QEL_PRINTOUT_BINARY);
  }
  e2e::Options InDirectory() const {
    e2e::Options options;
    options.directory = dir_;
    return options;
  }
};

TEST_F(PrintoutE2e, MenuReportAndEnd) {
  WriteConfig(1);
  WriteHardware(SampleHardware());
  WriteSoftware(SampleSoftware());
  e2e::Session session(Command(), InDirectory());
  ASSERT_TRUE(session.WaitForText("RECORDS IN USE:  4 HARDWARE 5 SOFTWARE"));
  EXPECT_TRUE(session.WaitForText("QEL PRINTOUT PROGRAM"));
  EXPECT_EQ(session.CellAt(1, 1).text, "╔");
  EXPECT_EQ(e2e::PcBackground(session.CellAt(15, 9)), 1);   // the menu's blue
  EXPECT_EQ(e2e::PcBackground(session.CellAt(24, 5)), 5);   // the magenta count line
  session.Type("4");
  ASSERT_TRUE(session.WaitForText("Enter Choice:"));
  session.Type("9");
  ASSERT_EQ(session.WaitForExit(), 0);
  std::string printed = test_support::ReadFileIfAny(dir_ + "/LPT1");
  EXPECT_TRUE(LineEndsAreCrLf(printed));
  EXPECT_EQ(Visible(printed), ExpectedFile("report4_dedicated_systems.txt"));
}

TEST_F(PrintoutE2e, SelectionTypedInTheTerminal) {
  WriteConfig(0);
  WriteSoftware(SampleSoftware());
  e2e::Session session(Command(), InDirectory());
  ASSERT_TRUE(session.WaitForText("RECORDS IN USE:  0 HARDWARE 5 SOFTWARE"));
  session.Type("6");
  ASSERT_TRUE(session.WaitForText("ENTER THE DEPARTMENT NAME TO LIST"));
  session.Type("finance\r");
  ASSERT_TRUE(session.WaitForText("SELECTION:"));
  session.Type("quit\r");
  ASSERT_TRUE(session.WaitForText("Enter Choice:"));
  session.Type("9");
  ASSERT_EQ(session.WaitForExit(), 0);
  std::string printed = test_support::ReadFileIfAny(dir_ + "/LPT1");
  EXPECT_NE(printed.find(std::string(41, ' ') + "FINANCE DEPARTMENT SOFTWARE LISTING\r\n"),
            std::string::npos);
  EXPECT_NE(printed.find("\r\nWORD           Writer"), std::string::npos);
  EXPECT_EQ(printed.back(), '\x0C');
}

TEST_F(PrintoutE2e, NoConfigurationEndsAtOnce) {
  WriteHardware(SampleHardware());
  e2e::Options options = InDirectory();
  options.keepPane = true;  // the message outlives the program
  e2e::Session session(Command(), options);
  // The line wraps at the printer window's right edge.
  ASSERT_TRUE(session.WaitForText("CAN NOT FIND QEL.CFG FILE.  PLEASE RUN THE INST"));
  EXPECT_TRUE(session.WaitForText("ALL PROGRAM"));
  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_FALSE(test_support::FileExists(dir_ + "/LPT1"));  // nothing printed, so no empty LPT1 either
}

}  // namespace
}  // namespace printout_test
