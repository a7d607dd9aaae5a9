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

// True when export writes `cell` with an apostrophe in front:
// `guardFormulas` for a file meant for a spreadsheet (without it only the
// apostrophes that import would take off are added).
bool NeedsFormulaGuard(std::string_view cell, bool guardFormulas);

// `cell` without the apostrophe that export adds where NeedsFormulaGuard
// says so.
std::string_view WithoutFormulaGuard(std::string_view cell);

}  // namespace tools
