#include "tools/FormulaGuard.h"

namespace tools {

namespace {

bool StartsFormula(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// The number of apostrophes in front of a formula's first character, or -1
// when the cell does not start, after its apostrophes, like a formula.
int ApostrophesBeforeFormula(std::string_view cell) {
  std::size_t quotes = 0;
  while (quotes < cell.size() && cell[quotes] == '\'') ++quotes;
  return quotes < cell.size() && StartsFormula(cell[quotes]) ? static_cast<int>(quotes) : -1;
}

}  // namespace

bool NeedsFormulaGuard(std::string_view cell, bool guardFormulas) {
  const int quotes = ApostrophesBeforeFormula(cell);
  return quotes > 0 || (quotes == 0 && guardFormulas);
}

std::string_view WithoutFormulaGuard(std::string_view cell) {
  return ApostrophesBeforeFormula(cell) > 0 ? cell.substr(1) : cell;
}

}  // namespace tools
