// Each report's bytes over the sample databases, against the files in
// expected/, plus the column positions of the listings checked on their own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/printout/PrintoutFixture.h"
#include "tests/printout/SampleData.h"
#include "tests/support/CaseNames.h"

namespace printout_test {
namespace {

// One run of the program: `keys` is everything typed, from the first main menu to the 9 that ends
// it, with \r for Enter.
struct ReportCase {
  const char* name;   // also the expected file: expected/<name>.txt
  const char* keys;
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ReportCase;
// without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

// In "81299" the 8 opens the category menu, 1 and 2 each print a category, the first 9 goes back
// to the main menu and the second ends the program. The names are typed in lower case although the
// records hold "Finance" or "DEPT56789012345", and the word that leaves a selection screen is
// tried as quit, QUIT and Quit.
const ReportCase kReportCases[] = {
    {"report1_all_hardware", "19"},
    {"report2_hardware_by_department", "2finance\rdept56789012345\rquit\r9"},
    {"report3_hardware_by_division", "3audit\rdiv456789012345\rQUIT\r9"},
    {"report4_dedicated_systems", "49"},
    {"report5_all_software", "59"},
    {"report6_software_by_department", "6finance\rdept56789012345\rquit\r9"},
    {"report7_software_by_division", "7audit\rdiv456789012345\rQuit\r9"},
    {"report8_software_by_category", "81299"},
};

class ReportOutput : public PrintoutTest,
                     public ::testing::WithParamInterface<ReportCase> {};

// Printer type 1 has control sequences, so they are part of the comparison. The file written on a
// difference holds the same Visible() form that was compared. The checks after the run are
// EXPECTs, since an ASSERT would leave the test before that file is written.
TEST_P(ReportOutput, MatchesExpectedFile) {
  WriteConfig(1);
  WriteHardware(SampleHardware());
  WriteSoftware(SampleSoftware());
  ASSERT_EQ(Run(GetParam().keys), 0);
  EXPECT_TRUE(LineEndsAreCrLf(Printed()));
  std::string file = std::string(GetParam().name) + ".txt";
  std::string actual = Visible(Printed());
  EXPECT_EQ(actual, ExpectedFile(file));
  // On a difference, the actual output is left next to the test binary for a
  // diff against expected/.
  if (HasFailure()) {
    std::ofstream(std::string(QEL_PRINTOUT_ACTUAL_DIR) + "/" + file, std::ios::binary) << actual;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryReport, ReportOutput, ::testing::ValuesIn(kReportCases),
                         test_support::NameOfCase());

// The printed lines, CR LF removed.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only the pair CR LF ends a line; a lone CR or LF, or a form feed, stays in the text, where a
    // later comparison can show it.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line += bytes[i];
    }
  }
  // Whatever follows the last CR LF is kept too: "a\r\nb\r\n" gives "a", "b" and an empty third
  // entry.
  lines.push_back(line);
  return lines;
}

const std::string* LineStartingWith(const std::vector<std::string>& lines,
                                    const std::string& start) {
  // The first match wins, and a line shorter than `start` never matches. The result points into
  // `lines`, so the vector must outlive it and stay unchanged.
  for (const std::string& line : lines) {
    if (line.compare(0, start.size(), start) == 0) return &line;
  }
  return nullptr;
}

// Blanks in `text` count: they check the padding around a field as well as its place.
struct Column {
  int from;  // 1-based
  const char* text;
};

struct ColumnCase {
  const char* what;
  const char* keys;
  // Must tell a detail line from its header: "DEPT5" fits the full-length record but not
  // "DEPARTMENT", and "CAT4" does not fit "CATEGORY".
  const char* lineStart;
  std::vector<Column> columns;
  int length;  // of the whole line; 0: not checked
};

// Column positions of the listings with every field at its full length; the
// lines are found by their first characters.
const std::vector<ColumnCase>& ColumnCases() {
  // The two dedicated details differ on purpose in their columns: a department of 15 characters
  // moves the later fields two columns to the right, the plant number from 16 to 18 and the item
  // from 41 to 43. Where the last text runs to the line's end, the numbers must agree: the 18
  // characters from column 123 in the hardware department detail end at 140, its length.
  static const std::vector<ColumnCase> kCases = {
      {"hardware department header", "2finance\rquit\r9", " Plant Property Number",
       {{41, "NOMENCLATURE"}, {85, "BLDG"}, {95, "ROOM"}, {107, "COST"}, {122, "DIV"}}, 124},
      {"hardware department detail", "2dept56789012345\rquit\r9", "PLANT",
       {{1, "PLANT678901234567890"}, {26, "ITEM5"}, {86, "B2345"}, {96, "R2345"},
        {106, " $ COST567890  "}, {123, "DIV456789012345   "}}, 140},
      {"hardware division header", "3audit\rquit\r9", " Plant Property Number",
       {{122, " DEPT"}}, 126},
      {"hardware division detail", "3div456789012345\rquit\r9", "PLANT",
       {{109, "COST567890"}, {121, " DEPT56789012345 "}}, 137},
      {"dedicated header", "49", "DEPARTMENT      PLANT", {{17, "PLANT PROPERTY NUMBER"}}, 130},
      {"dedicated detail, 15-character department", "49", "DEPT5",
       {{1, "DEPT56789012345  PLANT"}, {18, "PLANT"}, {43, "ITEM5"}, {103, "B2345"},
        {113, "R2345"}, {123, "  ASDP56789012345   "}}, 0},
      {"dedicated detail, short department", "49", "Finance",
       {{16, "PP-1001"}, {41, "Laser printer"}, {101, "B12"}, {111, "R4"}, {123, "A-77"}}, 137},
      {"software department header", "6finance\rquit\r9", "CATEGORY",
       {{21, "TITLE"}, {40, "VERSION NUMBER"}}, 131},
      {"software department detail", "6dept56789012345\rquit\r9", "CAT4",
       {{1, "CAT4567890     "}, {16, "TITLE"}, {41, "VER"}, {61, "B2345"}, {71, "R2345"},
        {81, "  $ COST567890  "}, {97, "ASDP56789012345     "}, {117, "DSN45678901234567890  "}},
       138},
      {"software division detail", "7div456789012345\rquit\r9", "DEPT5",
       {{20, "CAT4567890"}, {35, "TITLE"}, {60, "VER"}, {80, "B2345"}, {90, "R2345"},
        {100, "$ COST567890"}, {114, "DSN45678901234567890  "}}, 135},
      {"software division header", "7audit\rquit\r9", "DEPARTMENT          CATEGORY", {}, 132},
      {"software category detail", "8299", "DEPT5",
       {{20, "ASDP56789012345"}, {40, "TITLE"}, {65, "VER"}, {85, "B2345"}, {95, "R2345"},
        {105, "$ COST567890"}, {119, "DSN45678901234567890  "}}, 140},
      {"software category header", "8299", "DEPARTMENT          QEL NUM", {}, 132},
  };
  return kCases;
}

class ListingColumns : public PrintoutTest {};

TEST_F(ListingColumns, FieldsStandInTheirColumns) {
  for (const ColumnCase& c : ColumnCases()) {
    SCOPED_TRACE(c.what);
    // gtest calls SetUp and TearDown once per test, so each case renews the fixture by hand and
    // sees only its own output. Tearing down first keeps the calls paired with gtest's own.
    TearDown();
    SetUp();
    // Type 0 sends no control sequences, so no escape bytes stand before a line's first
    // characters.
    WriteConfig(0);
    WriteHardware(SampleHardware());
    WriteSoftware(SampleSoftware());
    ASSERT_EQ(Run(c.keys), 0);
    std::vector<std::string> lines = Lines(Printed());
    const std::string* line = LineStartingWith(lines, c.lineStart);
    // The pointer is used below, so a missing line has to end the test here.
    ASSERT_NE(line, nullptr);
    for (const Column& column : c.columns) {
      EXPECT_EQ(line->substr(static_cast<std::size_t>(column.from - 1),
                             std::string(column.text).size()),
                column.text)
          << "at column " << column.from << " of \"" << *line << "\"";
    }
    if (c.length != 0) {
      EXPECT_EQ(static_cast<int>(line->size()), c.length) << *line;
    }
  }
}

// Every full-record page has the same number of lines, whatever its fields.
TEST_F(ListingColumns, FullRecordPagesHaveTheirLineCounts) {
  // The page counts depend on the sample data, which has five hardware and six software slots; a
  // record added there may change them.
  const struct {
    const char* keys;
    int pages;
    int linesPerPage;
  } kCases[] = {{"19", 4, 56}, {"59", 4, 62}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys);
    TearDown();
    SetUp();
    WriteConfig(0);
    WriteHardware(SampleHardware());
    WriteSoftware(SampleSoftware());
    ASSERT_EQ(Run(c.keys), 0);
    std::string printed = Printed();
    std::vector<std::string> pages;
    // getline yields no piece after a form feed that ends the output, so four pages that each end
    // in one give four pieces, not five.
    std::stringstream split(printed);
    std::string page;
    while (std::getline(split, page, '\x0C')) pages.push_back(page);
    ASSERT_EQ(static_cast<int>(pages.size()), c.pages);
    for (int i = 0; i < c.pages; ++i) {
      std::vector<std::string> lines = Lines(pages[static_cast<std::size_t>(i)]);
      // The split leaves the text after the last line end as a last, empty line.
      EXPECT_EQ(static_cast<int>(lines.size()) - 1, c.linesPerPage);
      // The entry before the empty one is the page's last line: of 57 entries for 56 lines, index
      // 55. It holds the page number, counted from 1, after 34 blanks.
      EXPECT_EQ(lines[lines.size() - 2],
                std::string(34, ' ') + "PAGE " + std::to_string(i + 1));
    }
  }
}

}  // namespace
}  // namespace printout_test
