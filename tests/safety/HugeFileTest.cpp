// A data file of more than 4 GiB (a sound header and a few records, then
// holes) under an address-space limit of 256 MB: qelcheck and the entry
// program's start-up recovery end with a message naming the lack of memory,
// never an abort, and what qelcheck printed before stays printed. Built in
// the plain build only (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "records/DatabaseLayout.h"
#include "tests/e2e/Harness.h"
#include "tests/safety/Fixture.h"
#include "tests/support/SiteConfig.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLimit = "--as=268435456";  // 256 MB

TEST(HugeDataFile, CheckAndRecoveryEndWithAMessageUnderAMemoryLimit) {
  const records::DatabaseLayout& layout = records::SoftwareLayout();
  test_support::TempDir dir("huge");
  test_support::WriteSiteConfig(dir.Path(), "HUGE TEST", 1);
  const fs::path previous = fs::current_path();
  fs::current_path(dir.Path());
  safety::WriteDatabase(layout, safety::SampleSlots(layout, 5));
  fs::current_path(previous);
  const std::uintmax_t records = (std::uintmax_t(46) << 27) / layout.RecordSize + 1;  // > 4.6 GiB
  fs::resize_file(dir.Path(layout.DataFileName), records * layout.RecordSize);
  ASSERT_GT(fs::file_size(dir.Path(layout.DataFileName)), std::uintmax_t(4) << 30);
  // The last writer did not end through Quit: the next start checks.
  test_support::WriteFile(dir.Path(layout.MarkerFileName), std::string("killed\n"));

  const e2e::RunResult check =
      e2e::RunWithoutTerminal({"prlimit", kLimit, QELCHECK_PATH, dir.Path()}, dir.Path());
  EXPECT_EQ(check.status, 2) << check.out << check.err;
  EXPECT_NE(check.out.find("problem: qelS.DAT: cannot be read (error 8, not enough memory)"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("hardware database (qel.DAT):"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("qelcheck: problems remain"), std::string::npos) << check.out;

  e2e::Session session("exec prlimit " + std::string(kLimit) + " " + e2e::ShellQuote(SOFTWARE_DB_PATH),
                       {.directory = dir.Path()});
  EXPECT_TRUE(session.WaitForWords("Not enough memory to check the software database (qelS.DAT)"))
      << session.Screen();
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(test_support::FileExists(dir.Path(layout.MarkerFileName))) << "the next start checks again";
  EXPECT_EQ(fs::file_size(dir.Path(layout.DataFileName)), records * layout.RecordSize);
}

}  // namespace
