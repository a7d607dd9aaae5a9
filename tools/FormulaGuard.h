// The guard that keeps a spreadsheet from evaluating a cell as a formula
// (the usual advice against CSV injection): a cell that starts with "=",
// "+", "-", "@", TAB or CR is written with an apostrophe in front, which
// spreadsheets show as text. Import takes exactly that apostrophe off
// again, so a cell that starts with apostrophes before such a character
// gets one more in every export: export, import and export again give the
// same bytes.
#pragma once

#include <string>
#include <string_view>

namespace tools {

namespace formula_guard {

inline bool StartsFormula(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// The number of apostrophes in front of a formula's first character, or -1
// when the cell does not start, after its apostrophes, like a formula.
inline int ApostrophesBeforeFormula(std::string_view cell) {
  std::size_t quotes = 0;
  while (quotes < cell.size() && cell[quotes] == '\'') ++quotes;
  return quotes < cell.size() && StartsFormula(cell[quotes]) ? static_cast<int>(quotes) : -1;
}

}  // namespace formula_guard

// True when export writes `cell` with an apostrophe in front:
// `guardFormulas` for a file meant for a spreadsheet (without it only the
// apostrophes that import would take off are added). Inline: export asks
// it of every field.
inline bool NeedsFormulaGuard(std::string_view cell, bool guardFormulas) {
  const int quotes = formula_guard::ApostrophesBeforeFormula(cell);
  return quotes > 0 || (quotes == 0 && guardFormulas);
}

// `cell` without the apostrophe that export adds where NeedsFormulaGuard
// says so.
inline std::string_view WithoutFormulaGuard(std::string_view cell) {
  return formula_guard::ApostrophesBeforeFormula(cell) > 0 ? cell.substr(1) : cell;
}

}  // namespace tools
