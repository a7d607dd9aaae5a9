// Start-up, the printer control sequences, the missing and damaged files,
// the read-only use of the keyed files and a failing printer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/printout/PrintoutFixture.h"
#include "tests/printout/SampleData.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WholeFiles.h"

namespace printout_test {
namespace {

struct SequenceCase {
  std::int16_t type;
  std::string start;
  std::string reset;
};

const std::vector<SequenceCase>& SequenceCases() {
  static const std::vector<SequenceCase> kCases = {
      {0, "", ""},
      {1, "\x1B\x0F", "\x1B\x40"},
      {2, "\x1B\x2A\x30\x1B\x45\x31\x30\x1B\x5B", "\x1B\x2A\x32"},
      {3, "\x1B\x0F", std::string("\x1B\x21\x00", 3)},
      {4, "\x1B\x26\x6B\x32\x53", "\x1B\x26\x6B\x30\x53"},
      {5, "", ""},
      {-1, "", ""},
  };
  return kCases;
}

// The start sequence at every showing of the main menu, also after a key that
// selects nothing, and the reset sequence at the end.
TEST_F(PrintoutTest, ControlSequencesByPrinterType) {
  for (const SequenceCase& c : SequenceCases()) {
    SCOPED_TRACE(c.type);
    TearDown();
    SetUp();
    WriteConfig(c.type);
    WriteHardware({});
    WriteSoftware({});
    ASSERT_EQ(Run("x 9"), 0);
    EXPECT_EQ(Printed(), c.start + c.start + c.start + c.reset);
  }
}

// Report 1 and 5 send the reset sequence before their pages.
TEST_F(PrintoutTest, FullRecordReportsStartWithTheResetSequence) {
  WriteConfig(2);
  WriteHardware({});
  WriteSoftware({});
  ASSERT_EQ(Run("159"), 0);
  const std::string start = "\x1B\x2A\x30\x1B\x45\x31\x30\x1B\x5B";
  const std::string reset = "\x1B\x2A\x32";
  EXPECT_EQ(Printed(), start + reset + start + reset + start + reset);
}

TEST_F(PrintoutTest, ExtendedKeyOnTheMainMenuSelectsNothing) {
  WriteConfig(1);
  WriteHardware({});
  WriteSoftware({});
  Backend().PushExtended(platform::MemoryBackend::kF2);
  ASSERT_EQ(Run("9"), 0);
  EXPECT_EQ(Printed(), "\x1B\x0F\x1B\x0F\x1B\x40");
}

TEST_F(PrintoutTest, MissingConfigurationEndsAtOnceWithNothingPrinted) {
  WriteHardware(SampleHardware());
  WriteSoftware(SampleSoftware());
  ASSERT_EQ(Run("19"), 0);
  EXPECT_EQ(Printed(), "");
  // The printer window's inner area starts at screen column 17, row 5.
  EXPECT_EQ(Row(5).substr(16, 47), "CAN NOT FIND QEL.CFG FILE.  PLEASE RUN THE INST");
  EXPECT_EQ(Row(6).substr(16, 11), "ALL PROGRAM");
  EXPECT_EQ(Backend().KeysLeft(), 2u);
}

TEST_F(PrintoutTest, ShortConfigurationIsAnInputOutputError) {
  { std::ofstream("QEL.CFG", std::ios::binary) << "short"; }
  WriteHardware({});
  WriteSoftware({});
  EXPECT_NE(Run("9"), 0);
  EXPECT_EQ(Printed(), "");
  EXPECT_NE(Row(25).find("Input/output error"), std::string::npos);
}

TEST_F(PrintoutTest, BothDataFilesMissingEndsWithTheirNames) {
  WriteConfig(1);
  ASSERT_EQ(Run("19"), 0);
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(Row(5).substr(16, 32), "CAN NOT FIND qel.DAT OR qelS.DAT");
  EXPECT_FALSE(FileExists("qel.DAT"));
  EXPECT_FALSE(FileExists("qelS.DAT"));
  EXPECT_FALSE(FileExists("KEYFILE.ERR"));
}

// A database whose data file is missing counts 0 records and prints like an
// empty one; nothing is created for it.
TEST_F(PrintoutTest, OneMissingDatabaseCountsZero) {
  WriteConfig(0);
  WriteSoftware(SampleSoftware());
  ASSERT_EQ(Run("12x\rquit\r49"), 0);
  EXPECT_EQ(Occurrences(Printed(), "\x0C"), 2);
  EXPECT_FALSE(FileExists("qel.DAT"));
  EXPECT_FALSE(FileExists("qel.IXC"));
  EXPECT_FALSE(FileExists("KEYFILE.ERR"));
}

TEST_F(PrintoutTest, MissingIndexFilesDoNotStopTheReports) {
  WriteConfig(0);
  WriteHardware(SampleHardware());
  WriteSoftware(SampleSoftware());
  for (const char* name : {"qel.IXC", "qel.IXN", "qel.ixA", "qelS.IXN"}) std::remove(name);
  ASSERT_EQ(Run("49"), 0);
  EXPECT_NE(Printed().find("PP-1001"), std::string::npos);
  EXPECT_FALSE(FileExists("qel.IXC"));
}

const char* const kKeyedFiles[] = {"qel.DAT",  "qel.IXC",  "qel.IXN",  "qel.ixA",
                                   "qelS.DAT", "qelS.IXC", "qelS.IXN", "qelS.ixA"};

TEST_F(PrintoutTest, KeyedFilesAreLeftByteForByte) {
  WriteConfig(1);
  WriteHardware(SampleHardware());
  WriteSoftware(SampleSoftware());
  std::vector<std::string> before;
  for (const char* name : kKeyedFiles) before.push_back(test_support::ReadFileIfAny(name));
  ASSERT_EQ(Run("12finance\rquit\r3audit\rquit\r456finance\rquit\r7audit\rquit\r81299"), 0);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(test_support::ReadFileIfAny(kKeyedFiles[i]), before[i]) << kKeyedFiles[i];
  }
}

// Files the user may only read are enough: printout opens nothing for writing.
// The run is made as an ordinary user (root may write to any file), in a
// directory where nothing can be created either.
TEST_F(PrintoutTest, ReadOnlyKeyedFilesAreReadAndCounted) {
  WriteConfig(0);
  WriteHardware(SampleHardware());
  WriteSoftware(SampleSoftware());
  for (const char* name : kKeyedFiles) chmod(name, 0444);
  chmod("QEL.CFG", 0444);
  chmod(".", 0555);
  const int outcome = test_support::RunUnprivileged([&] {
    if (Run("49") != 0) return 1;
    return Printed().find("PP-1001") != std::string::npos ? 0 : 2;
  });
  chmod(".", 0755);
  for (const char* name : kKeyedFiles) chmod(name, 0644);
  EXPECT_EQ(outcome, 0) << "1: the run did not end with 0, 2: report 4 printed no record";
}

// A partial last record (a full disk under the old program) is no record:
// the reports print the whole ones, and an index with a partial page, which
// printout opens but never reads, stops nothing. Nothing is changed.
TEST_F(PrintoutTest, PartialLastRecordsAreIgnored) {
  WriteConfig(0);
  WriteHardware(SampleHardware());
  WriteSoftware(SampleSoftware());
  ASSERT_EQ(Run("49"), 0);
  const std::string whole = Printed();
  ASSERT_NE(whole.find("PP-1001"), std::string::npos);

  TearDown();
  SetUp();
  WriteConfig(0);
  WriteHardware(SampleHardware());
  WriteSoftware(SampleSoftware());
  std::ofstream("qel.DAT", std::ios::binary | std::ios::app) << std::string(4, '\0') + "PP-9999";
  std::ofstream("qelS.IXN", std::ios::binary | std::ios::app) << std::string(300, 'Z');
  std::vector<std::string> before;
  for (const char* name : kKeyedFiles) before.push_back(test_support::ReadFileIfAny(name));
  ASSERT_EQ(Run("49"), 0);
  EXPECT_EQ(Printed(), whole);
  EXPECT_FALSE(FileExists("KEYFILE.ERR"));
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(test_support::ReadFileIfAny(kKeyedFiles[i]), before[i]) << kKeyedFiles[i];
  }
}

// A damaged data file ends the run through the kit's reduced report.
struct DamageCase {
  const char* what;
  std::string contents;
};

TEST_F(PrintoutTest, DamagedDataFileGivesTheReducedFatalReport) {
  const DamageCase kCases[] = {
      {"shorter than its header", std::string("\x01\x02\x03", 3)},
      // A header naming another record size (a software file under the
      // hardware name).
      {"other record size", ""},
  };
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    WriteConfig(0);
    WriteSoftware(SampleSoftware());
    if (c.contents.empty()) {
      std::ofstream("qel.DAT", std::ios::binary) << test_support::ReadFileIfAny("qelS.DAT");
    } else {
      std::ofstream("qel.DAT", std::ios::binary) << c.contents;
    }
    EXPECT_EQ(Run("19xxxx"), 0);
    EXPECT_EQ(Printed(), "");
    std::string report = test_support::ReadFileIfAny("KEYFILE.ERR");
    EXPECT_NE(report.find(": Rebuild with error texts enabled for debugging info."),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("File: qel.DAT"), std::string::npos) << report;
    EXPECT_EQ(report.find("Error occured in procedure/function"), std::string::npos);
  }
}

// Fails every printer write once `limit` bytes have been accepted.
class FailingPrinter : public platform::MemoryBackend {
 public:
  explicit FailingPrinter(std::size_t limit) : limit_(limit) {}
  int PrinterWrite(std::string_view bytes) override {
    if (accepted_ + bytes.size() > limit_) return 160;
    accepted_ += bytes.size();
    return MemoryBackend::PrinterWrite(bytes);
  }

 private:
  std::size_t limit_;
  std::size_t accepted_ = 0;
};

TEST_F(PrintoutTest, PrinterFailureEndsTheRunAndKeepsWhatWasPrinted) {
  // A large report, so that it goes out in several writes.
  std::vector<Slot<records::HardwareRecord>> slots(200, {SampleHardware()[0].record, false});
  const std::size_t kLimits[] = {0, 40000};
  for (std::size_t limit : kLimits) {
    SCOPED_TRACE(limit);
    TearDown();
    SetUp();
    WriteConfig(1);
    WriteHardware(slots);
    WriteSoftware({});
    ASSERT_EQ(Run("19"), 0);
    std::string complete = Printed();

    FailingPrinter failing(limit);
    UseBackend(&failing);
    EXPECT_EQ(Run("19"), 160);
    std::string partial = failing.PrinterBytes();
    EXPECT_LE(partial.size(), limit);
    EXPECT_LT(partial.size(), complete.size());
    EXPECT_EQ(complete.compare(0, partial.size(), partial), 0);
    if (limit > 0) {
      EXPECT_GT(partial.size(), 0u);
    }
    // The code, and the cause in words.
    EXPECT_EQ(failing.Row(25).substr(0, 48), "Input/output error 160: the printer took nothing")
        << failing.Row(25);
  }
}

}  // namespace
}  // namespace printout_test
