// The label stock qel labels prints on: sheets of US Letter and A4 paper
// with their labels in a grid, and single labels off a roll. Each stock's
// sizes are written once, in Sheets.cpp; where a label lies on its page
// follows from them alone, for the PDF and for the tests that measure it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace labels {

// Every length in millimetres, measured from the page's top-left corner.
struct Sheet {
  std::string_view Name;         // as --sheet names it, e.g. "letter-3x10"
  std::string_view Description;  // for --help
  double PageWidth = 0;
  double PageHeight = 0;
  int Columns = 1;
  int Rows = 1;
  double LabelWidth = 0;
  double LabelHeight = 0;
  double Left = 0;    // the first label's left edge
  double Top = 0;     // the first label's top edge
  double PitchX = 0;  // from a label's left edge to the next one's
  double PitchY = 0;  // from a label's top edge to the one below
  // One label per page, the page as large as the label: what a roll
  // printer (and a thermal one, in ZPL) takes.
  bool Roll = false;

  int PerPage() const { return Columns * Rows; }
};

struct Corner {
  double X = 0;
  double Y = 0;
};

// The top-left corner of label `place` of a page (0-based, row by row from
// the top left), before any calibration offset.
Corner LabelCorner(const Sheet& sheet, int place);

// Every stock, sheets first.
const std::vector<Sheet>& Sheets();

// The stock used when none is named: the first sheet, or the first roll.
const Sheet& DefaultStock(bool roll);

// The stock named `name`; null when there is none.
const Sheet* SheetNamed(std::string_view name);

// The names of every stock (or of the rolls only), comma-separated: for
// the messages that refuse another name.
std::string SheetNames(bool rollsOnly = false);

}  // namespace labels
