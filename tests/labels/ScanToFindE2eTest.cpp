// A handheld scanner at the Find prompt of the real software_db and
// hardware_db: it types the whole code and Return in one burst (one write
// to the terminal, before the program has drawn anything of it), and the
// record with exactly that code comes up. The codes hold blanks and
// slashes, are as long as a code can be, and one is the start of another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/Harness.h"
#include "tests/entry/E2eSupport.h"
#include "tests/labels/LabelsFixture.h"

namespace labels_test {
namespace {

constexpr int kCodeRow = 6;  // the code's box on both forms

struct Program {
  const char* Name;
  std::string Binary;
  int DeptRow;
  bool Software;
};

const std::vector<std::string> kCodes = {
    "AB 12/34-XY 56789/AB", "HQ/IT/0001", "HQ/IT/0001/2", "BLDG 7 RM 12", "QWERTYUIOPASDFGHJKLZ", "12345678901234567890",
};

class ScanToFind : public ::testing::TestWithParam<Program> {};

TEST_P(ScanToFind, ACodeTypedInOneBurstWithReturnFindsItsRecord) {
  const Program& program = GetParam();
  const std::string dir = program.Software ? MakeDataSet(kCodes, {}) : MakeDataSet({}, kCodes);
  e2e::Session session(e2e::ShellQuote(program.Binary), {.directory = dir});
  ASSERT_TRUE(session.WaitForText("     6 records"));
  // Backwards, so that no record is found by being the next one after the
  // last, and the longer of the two HQ codes before the shorter.
  for (auto code = kCodes.rbegin(); code != kCodes.rend(); ++code) {
    SCOPED_TRACE(*code);
    const std::size_t index = static_cast<std::size_t>(kCodes.rend() - code - 1);
    session.Type("F" + *code + "\r");
    ASSERT_TRUE(session.WaitForText("Change fields in this record"));
    ASSERT_TRUE(entry_test::WaitForRowText(session, kCodeRow, *code)) << session.Screen();
    EXPECT_TRUE(entry_test::WaitForRowText(session, program.DeptRow, index % 2 == 0 ? "DEPT-A" : "DEPT-B"));
    EXPECT_TRUE(session.WaitForText("ASDP-" + std::to_string(index))) << session.Screen();
    session.Type("E");
    ASSERT_TRUE(session.WaitForText("Search for a record on a code or name"));
  }
  session.Type("Q");
  EXPECT_EQ(session.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ScanToFind,
                         ::testing::Values(Program{"software_db", SOFTWARE_DB_PATH, 7, true},
                                           Program{"hardware_db", HARDWARE_DB_PATH, 8, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace labels_test
