// The rows of a file as import holds them while it checks them: every
// cell's bytes end to end in one buffer, with where each cell ends and
// where each row starts. A few bytes more than the text itself, however
// many cells, and no string of its own per cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

class CsvRows {
 public:
  // Makes room for cells of `bytes` bytes in all (the text they come from).
  void Reserve(std::size_t bytes) { bytes_.reserve(bytes); }
  // Appends a cell to the row being gathered.
  void AddCell(std::string_view text);
  // Ends the row being gathered, which starts on line `line` of the file.
  void EndRow(long line);
  // Cells added since the last EndRow.
  std::size_t PendingCells() const { return cellEnds_.size() - FirstCell(rows_.size()); }

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  long Line(std::size_t row) const { return rows_[row].Line; }
  std::size_t CellCount(std::size_t row) const { return rows_[row].CellsEnd - FirstCell(row); }
  std::string_view Cell(std::size_t row, std::size_t cell) const {
    const std::size_t at = FirstCell(row) + cell;
    const std::size_t start = cell == 0 ? 0 : cellEnds_[at - 1];
    return std::string_view(bytes_).substr(BytesAt(row) + start, cellEnds_[at] - start);
  }
  // The cells of a row as strings (the header's).
  std::vector<std::string> Cells(std::size_t row) const;

 private:
  struct Row {
    long Line = 0;
    std::size_t BytesEnd = 0;  // one past its last byte in bytes_
    std::size_t CellsEnd = 0;  // one past its last cell in cellEnds_
  };
  std::size_t FirstCell(std::size_t row) const { return row == 0 ? 0 : rows_[row - 1].CellsEnd; }
  std::size_t BytesAt(std::size_t row) const { return row == 0 ? 0 : rows_[row - 1].BytesEnd; }

  std::string bytes_;
  std::vector<std::uint32_t> cellEnds_;  // where each cell ends, from the start of its row
  std::vector<Row> rows_;
};

}  // namespace tools
