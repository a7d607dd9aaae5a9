// The rows import holds, as the CSV reader fills them: each row's line,
// cell count and cells (empty ones, quoted delimiters, quotes and line
// breaks, bytes above 127), and on a fault the complete rows before it
// and the cells of the broken one counted.
#include "tools/CsvRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/CsvReader.h"

namespace {

struct Row {
  long Line;
  std::vector<std::string> Cells;
  bool operator==(const Row&) const = default;
};

std::vector<Row> RowsOf(const tools::CsvRows& rows) {
  std::vector<Row> out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out.push_back({rows.Line(r), {}});
    for (std::size_t c = 0; c < rows.CellCount(r); ++c) out.back().Cells.emplace_back(rows.Cell(r, c));
    EXPECT_EQ(rows.Cells(r), out.back().Cells);
  }
  return out;
}

TEST(CsvRows, HoldEachRowsLineAndCells) {
  struct Case {
    const char* Name;
    std::string Text;
    char Delimiter;
    std::vector<Row> Rows;
  };
  const std::vector<Case> cases = {
      {"plain", "A,B\r\nx,y\r\n", ',', {{1, {"A", "B"}}, {2, {"x", "y"}}}},
      {"empty cells and rows of other lengths", "A,B,C\n,,\nq\n", ',', {{1, {"A", "B", "C"}}, {2, {"", "", ""}}, {3, {"q"}}}},
      {"empty lines skipped", "\r\nA\r\n\r\nb\r\n", ',', {{2, {"A"}}, {4, {"b"}}}},
      {"quoted delimiter, quote and line break",
       "A;B\n\"1;2\";\"say \"\"hi\"\"\"\n\"two\nlines\";z\n",
       ';',
       {{1, {"A", "B"}}, {2, {"1;2", "say \"hi\""}}, {3, {"two\nlines", "z"}}}},
      {"bytes above 127 and a tab delimiter", "N\tM\n\xC3\xA9\t\xE2\x82\xAC\n", '\t', {{1, {"N", "M"}}, {2, {"\xC3\xA9", "\xE2\x82\xAC"}}}},
      {"no line end at the end", "A,B\nx,y", ',', {{1, {"A", "B"}}, {2, {"x", "y"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    tools::CsvRows rows;
    tools::CsvError error;
    ASSERT_TRUE(tools::ReadCsv(c.Text, c.Delimiter, rows, error)) << error.Reason;
    EXPECT_EQ(RowsOf(rows), c.Rows);
    EXPECT_EQ(rows.PendingCells(), 0u);
  }
}

TEST(CsvRows, AFaultLeavesTheRowsBeforeIt) {
  tools::CsvRows rows;
  tools::CsvError error;
  ASSERT_FALSE(tools::ReadCsv("A,B,C\nx,y,z\np,q\"r,s\n", ',', rows, error));
  EXPECT_EQ(error.Line, 3);
  EXPECT_EQ(error.Column, 2);  // the cell after the one complete cell of the row
  EXPECT_EQ(RowsOf(rows), (std::vector<Row>{{1, {"A", "B", "C"}}, {2, {"x", "y", "z"}}}));
}

}  // namespace
