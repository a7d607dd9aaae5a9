// The bounds of what qel import holds: a row (a line, or the lines a
// quoted value spans), a value, and the whole file. Each one passed is
// refused with its line, before the rest is read, and nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/qel/QelRun.h"
#include "tests/qel/StoredFields.h"
#include "tests/support/SiteConfig.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRowBound = std::size_t(1) << 20;
constexpr std::size_t kValueBound = std::size_t(1) << 16;

const std::string kHeader = "DEPT SER NUM,DEPT,ASDP NUMBER\n";
const std::string kRowTooLong = "a row of more than 1048576 bytes, more than any record needs";
const std::string kValueTooLong = "a value of more than 65536 bytes, more than any field holds";

std::string JsonLine(const std::string& code, const std::string& department, const std::string& asdp) {
  return "{\"DEPT SER NUM\":\"" + code + "\",\"DEPT\":\"" + department + "\",\"ASDP NUMBER\":\"" + asdp + "\"}\n";
}

// A quoted value whose lines are short but add up past the row's bound:
// the row starts on line 2 with 11 bytes, then lines of 1,024 bytes.
std::string SpanningRow() {
  std::string text = kHeader + "S-1,acct,\"\n";
  for (int i = 0; i < 1100; ++i) text += std::string(1023, 'x') + "\n";
  return text + "\"\n";
}

TEST(ImportBounds, ARowOrValueOverItsBoundIsRefusedWithItsLine) {
  struct Bound {
    std::string name;
    std::string content;
    std::string where;  // after "qel import: in.csv, "
  };
  const std::vector<Bound> bounds = {
      {"a line", kHeader + "S-1,acct," + std::string(kRowBound, 'a') + "\n", "line 2: " + kRowTooLong},
      {"a quoted value's lines", SpanningRow(), "line 1026: " + kRowTooLong},
      {"a value", kHeader + "S-1,acct," + std::string(kValueBound + 1, 'a') + "\nS-2,ops,b\n",
       "line 2, column 3 (ASDP NUMBER): " + kValueTooLong},
      {"a value ending the file, without a line end", kHeader + "S-1,acct," + std::string(kValueBound + 1, 'a'),
       "line 2, column 3 (ASDP NUMBER): " + kValueTooLong},
      {"a JSON line", JsonLine("S-1", "acct", "a-1") + JsonLine("S-2", std::string(kRowBound, 'o'), "b"),
       "line 2: " + kRowTooLong},
      {"a JSON value", JsonLine("S-1", "acct", "a-1") + JsonLine("S-2", std::string(kValueBound + 1, 'o'), "b"),
       "line 2, column 2 (DEPT): " + kValueTooLong},
  };
  std::vector<qeltest::ImportCase> cases;
  for (const Bound& bound : bounds) {
    cases.push_back({bound.name, bound.content, {}, 2, "",
                     "qel import: in.csv, " + bound.where + "\nqel import: nothing was imported\n", {}});
  }
  qeltest::RunImportCases(
      cases,
      [] {
        const std::string dir = test_support::MakeTempDirectory("bounds");
        test_support::WriteSiteConfig(dir, "BRACKEN FIELDS", 1);
        return dir;
      },
      {"DEPT SER NUM"});
}

// Just within both bounds: read, and refused only for what the field holds.
TEST(ImportBounds, AValueAtItsBoundIsReadAndJudgedAsAField) {
  const test_support::TempDir dir("bounds");
  test_support::WriteSiteConfig(dir.Path(), "BRACKEN FIELDS", 1);
  test_support::WriteFile(dir.Path("rows.csv"), kHeader + "S-1,acct," + std::string(kValueBound, 'a') + "\n");
  const e2e::RunResult within = qeltest::Qel(dir.Path(), {"import", "rows.csv"});
  EXPECT_EQ(within.status, 2);
  EXPECT_EQ(within.err,
            "rows.csv, line 2, column 3 (ASDP NUMBER): 65536 characters; the field holds at most 15\n"
            "qel import: 1 fault; nothing was imported\n");
}

TEST(ImportBounds, AFileOverTheBoundIsNotRead) {
  const test_support::TempDir dir("bounds");
  test_support::WriteSiteConfig(dir.Path(), "BRACKEN FIELDS", 1);
  test_support::WriteFile(dir.Path("big.csv"), kHeader);
  fs::resize_file(dir.Path("big.csv"), (std::uintmax_t(1) << 30) + 1);  // holes, read as NULs
  const e2e::RunResult run = qeltest::Qel(dir.Path(), {"import", "big.csv"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "qel import: big.csv: more than 1073741824 bytes, more than one import reads; import its rows in parts\n"
            "qel import: nothing was imported\n");
  EXPECT_FALSE(fs::exists(dir.Path("qelS.DAT")));
}

}  // namespace
