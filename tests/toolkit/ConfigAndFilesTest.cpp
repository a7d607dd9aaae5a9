/*
 * Checks how the configuration record is read from QEL.CFG and how the toolkit decides that a file
 * is there, with in-memory files in place of a disk. Each case sets up a MemoryFiles, adds entries
 * with chosen bytes or failures, calls the function and then looks at the result and at the
 * recorded open modes, opens, closes and writes. The counters matter as much as the results: what
 * is opened must be closed again, and nothing may be written.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Files.h"
#include "tests/toolkit/MemoryFiles.h"
#include "records/ConfigRecord.h"
#include "toolkit/Utilities.h"

namespace toolkit::test {
namespace {

// A 42-byte record: length byte, name bytes, printer type low and high byte.
std::string ConfigBytes(std::uint8_t length, const std::string& name, std::uint8_t low,
                        std::uint8_t high) {
  // The length byte is independent of the name, so a test can make them disagree. Names of up to
  // 37 bytes fit between the length at 0 and the printer type at 38; a longer one would be partly
  // overwritten, and the final substr keeps the size at 42.
  std::string bytes(records::kConfigRecordSize, '\0');
  bytes[0] = static_cast<char>(length);
  bytes.replace(1, name.size(), name);
  bytes[38] = static_cast<char>(low);
  bytes[39] = static_cast<char>(high);
  return bytes.substr(0, records::kConfigRecordSize);
}

TEST(ReadConfigRecord, ReadsSiteNameAndPrinterType) {
  MemoryFiles files;
  // The length byte says 9 while 16 characters are stored, so the name must end after "CITY HALL"
  // whatever follows it.
  files.Add("QEL.CFG", ConfigBytes(9, "CITY HALLgarbage", 3, 0));
  records::ConfigRecord config;
  EXPECT_EQ(records::ReadConfigRecord(config), 0);
  EXPECT_EQ(config.SiteName, "CITY HALL");
  EXPECT_EQ(config.PrinterType, 3);
  // One element in the list: the file is opened a single time, and for reading only.
  EXPECT_EQ(files.modes, std::vector<platform::OpenMode>{platform::OpenMode::kReadOnly});
  EXPECT_EQ(files.closes, files.opens);
  EXPECT_EQ(files.writes, 0);
}

TEST(ReadConfigRecord, PrinterTypeIsSignedLittleEndian) {
  struct Case {
    std::uint8_t low, high;
    int expected;
  };
  // The high byte counts 256 and the sum is taken as 16-bit two's complement: 0x02, 0x01 is 2 +
  // 256 = 258, and 0x01, 0x80 is 32769 - 65536 = -32767.
  for (const Case& c : {Case{0x06, 0x00, 6}, Case{0x02, 0x01, 258}, Case{0xFE, 0xFF, -2},
                        Case{0x01, 0x80, -32767}, Case{0xFF, 0x7F, 32767}}) {
    MemoryFiles files;
    files.Add("QEL.CFG", ConfigBytes(0, "", c.low, c.high));
    records::ConfigRecord config;
    ASSERT_EQ(records::ReadConfigRecord(config), 0);
    EXPECT_EQ(config.PrinterType, c.expected);
    EXPECT_EQ(config.SiteName, "");
  }
}

TEST(ReadConfigRecord, LengthByteAboveThirtySevenIsCapped) {
  MemoryFiles files;
  // 37 characters fill bytes 1 to 37, right up to the printer type. A length of 200 taken at its
  // word would draw the type's bytes into the name.
  const std::string name(37, 'N');
  files.Add("QEL.CFG", ConfigBytes(200, name, 0x01, 0x00));
  records::ConfigRecord config;
  ASSERT_EQ(records::ReadConfigRecord(config), 0);
  EXPECT_EQ(config.SiteName, name);
  EXPECT_EQ(config.PrinterType, 1) << "the name does not run into the printer type";
}

TEST(ReadConfigRecord, OnlyTheFirstRecordIsRead) {
  MemoryFiles files;
  // Two whole records of 42 bytes, so the file is longer than one read needs; the surplus is no
  // error.
  files.Add("QEL.CFG", ConfigBytes(3, "ONE", 2, 0) + ConfigBytes(3, "TWO", 4, 0));
  records::ConfigRecord config;
  ASSERT_EQ(records::ReadConfigRecord(config), 0);
  EXPECT_EQ(config.SiteName, "ONE");
  EXPECT_EQ(config.PrinterType, 2);
}

TEST(ReadConfigRecord, FailuresComeBackAsCodesAndLeaveTheRecord) {
  struct Case {
    const char* name;
    bool present;
    std::string bytes;
    // Zero means that the step succeeds; any other value is the code it fails with.
    int openFailure, readFailure;
    int expected;
  };
  const std::string full = ConfigBytes(4, "SITE", 1, 0);
  // A file that ends too early, empty or 41 of 42 bytes long, gives the same code as a failed
  // read.
  const Case cases[] = {
      {"missing", false, "", 0, 0, platform::dos::kFileNotFound},
      {"refused open", true, full, platform::dos::kAccessDenied, 0, platform::dos::kAccessDenied},
      {"empty file", true, "", 0, 0, platform::dos::kDiskRead},
      {"one byte short", true, full.substr(0, 41), 0, 0, platform::dos::kDiskRead},
      {"read error", true, full, 0, platform::dos::kDiskRead, platform::dos::kDiskRead},
  };
  for (const Case& c : cases) {
    MemoryFiles files;
    if (c.present) {
      MemoryFiles::Entry& entry = files.Add("QEL.CFG", c.bytes);
      entry.openFailure = c.openFailure;
      entry.readFailure = c.readFailure;
    }
    records::ConfigRecord config;
    // Values no case contains, so a record filled in part before the failure was noticed would
    // show.
    config.SiteName = "KEPT";
    config.PrinterType = 9;
    EXPECT_EQ(records::ReadConfigRecord(config), c.expected) << c.name;
    EXPECT_EQ(config.SiteName, "KEPT") << c.name;
    EXPECT_EQ(config.PrinterType, 9) << c.name;
    EXPECT_EQ(files.closes, files.opens) << c.name;
  }
}

TEST(FileExists, TrueOnlyWhenOpenForReadAndWriteSucceeds) {
  MemoryFiles files;
  files.Add("HERE.DAT", "x");
  // The file is there, but opening it for writing fails, so FileExists says no. ConfigFilePresent,
  // tested below, answers differently for a read-only file.
  files.Add("LOCKED.DAT", "x").readOnly = true;
  files.Add("DENIED.DAT", "x").openFailure = platform::dos::kAccessDenied;
  files.Add("NOPATH.DAT", "x").openFailure = platform::dos::kPathNotFound;

  struct Case {
    const char* name;
    bool exists;
  };
  for (const Case& c : {Case{"HERE.DAT", true}, Case{"LOCKED.DAT", false},
                        Case{"DENIED.DAT", false}, Case{"NOPATH.DAT", false},
                        Case{"MISSING.DAT", false}, Case{"", false}}) {
    EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
  }
  for (platform::OpenMode mode : files.modes) EXPECT_EQ(mode, platform::OpenMode::kReadWrite);
  // Six names are tried and one open succeeds: refused attempts are not counted, which is why
  // closes can be compared with opens after failures too.
  EXPECT_EQ(files.opens, 1);
  EXPECT_EQ(files.closes, 1) << "closed at once";
  EXPECT_EQ(files.writes, 0);
}

// QEL.CFG is only read: a read-only one is there; one that cannot be opened
// at all is not.
TEST(ConfigFilePresent, ReadOnlyConfigurationCountsAsPresent) {
  struct Case {
    const char* what;
    bool readOnly;
    int openFailure;
    bool present;
    // Last and with a default, so that only the case with a failing read has to give it.
    int readFailure = 0;
  };
  // The last case opens but cannot be read and still counts as absent, so a successful open alone
  // is not enough.
  for (const Case& c : {Case{"writable", false, 0, true}, Case{"read-only", true, 0, true},
                        Case{"denied", false, platform::dos::kAccessDenied, false},
                        Case{"unreadable", false, 0, false, platform::dos::kAccessDenied}}) {
    MemoryFiles files;
    auto& config = files.Add("QEL.CFG", std::string(42, '\0'));
    config.readOnly = c.readOnly;
    config.openFailure = c.openFailure;
    config.readFailure = c.readFailure;
    EXPECT_EQ(records::ConfigFilePresent(), c.present) << c.what;
    EXPECT_EQ(files.writes, 0);
  }
  MemoryFiles none;
  EXPECT_FALSE(records::ConfigFilePresent());
}

}  // namespace
}  // namespace toolkit::test
