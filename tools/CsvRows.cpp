/*
 * Keeps cells as running text plus end offsets that restart at zero with each row.
 */
#include "tools/CsvRows.h"

namespace tools {

void CsvRows::AddCell(std::string_view text) {
  bytes_.append(text);
  // Cells ab and c give 2 and 3, whatever rows precede.
  cellEnds_.push_back(static_cast<std::uint32_t>(bytes_.size() - BytesAt(rows_.size())));
}

void CsvRows::EndRow(long line) { rows_.push_back({line, bytes_.size(), cellEnds_.size()}); }

std::vector<std::string> CsvRows::Cells(std::size_t row) const {
  std::vector<std::string> cells;
  for (std::size_t c = 0; c < CellCount(row); ++c) cells.emplace_back(Cell(row, c));
  return cells;
}

}  // namespace tools
