// qel check: qelcheck's report and exit codes on the data set of -C.
#include <gtest/gtest.h>
#include <unistd.h>

#include "records/DatabaseLayout.h"
#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"

namespace {

TEST(QelCheck, FindsRepairsAndThenFindsNothing) {
  test_support::CurrentTempDir dir;
  safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), 40, 3));
  // Pages are 1861 bytes, so 3715 bytes leave the second page 7 bytes short.
  ASSERT_EQ(truncate("qelS.IXN", 1861 * 2 - 7), 0);  // a torn page

  // The three runs build on each other and must keep this order: 2 while problems remain, 1 once
  // the repair has mended them, 0 when the next check finds none. This first run finds the data
  // through -C, the later ones through their working directory.
  e2e::RunResult found = qeltest::Qel("/", {"-C", dir.Path(), "check"});
  EXPECT_EQ(found.status, 2);
  EXPECT_NE(found.out.find("problem: "), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("qel check: problems remain\n"), std::string::npos) << found.out;

  e2e::RunResult repaired = qeltest::Qel(dir.Path(), {"check", "--repair"});
  EXPECT_EQ(repaired.status, 1) << repaired.out;
  EXPECT_NE(repaired.out.find("qel check: problems were found and repaired\n"), std::string::npos);

  e2e::RunResult clean = qeltest::Qel(dir.Path(), {"check"});
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_NE(clean.out.find("qel check: all is well\n"), std::string::npos);
}

}  // namespace
