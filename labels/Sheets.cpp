/*
 * Keeps the table of label stock and answers questions from it: where a label lies on its page,
 * which stock has a name, which one is the default. The lookups hand out references and pointers
 * into the one constant table, which stay good until the program ends. The order of the table
 * matters, since the default is the first entry of the wanted kind.
 */
#include "labels/Sheets.h"

namespace labels {
namespace {

// Millimetres in an inch: the inch sizes are multiplied by it so that the whole table is in
// millimetres. Letter paper comes to 215.9 x 279.4.
constexpr double kInch = 25.4;
constexpr double kLetterWidth = 8.5 * kInch;
constexpr double kLetterHeight = 11 * kInch;
constexpr double kA4Width = 210;
constexpr double kA4Height = 297;

// The grids are the ones the common stock is cut to: the outer margins and
// the gaps between labels as the sheets are sold, so that a label printed
// here lands on the label that is there.
const std::vector<Sheet> kSheets = {
    {.Name = "letter-3x10",
     .Description = "US Letter, 3 x 10 labels of 2 5/8 x 1 inches",
     .PageWidth = kLetterWidth, .PageHeight = kLetterHeight, .Columns = 3, .Rows = 10,
     .LabelWidth = 2.625 * kInch, .LabelHeight = 1 * kInch,
     .Left = 0.1875 * kInch, .Top = 0.5 * kInch, .PitchX = 2.75 * kInch, .PitchY = 1 * kInch},
    {.Name = "letter-2x7",
     .Description = "US Letter, 2 x 7 labels of 4 x 1 1/3 inches",
     .PageWidth = kLetterWidth, .PageHeight = kLetterHeight, .Columns = 2, .Rows = 7,
     .LabelWidth = 4 * kInch, .LabelHeight = 4.0 / 3 * kInch,
     .Left = 0.15625 * kInch, .Top = (11 - 7 * 4.0 / 3) / 2 * kInch,
     .PitchX = 4.1875 * kInch, .PitchY = 4.0 / 3 * kInch},
    {.Name = "a4-3x8",
     .Description = "A4, 3 x 8 labels of 70 x 36 mm",
     .PageWidth = kA4Width, .PageHeight = kA4Height, .Columns = 3, .Rows = 8,
     .LabelWidth = 70, .LabelHeight = 36, .Left = 0, .Top = 4.5, .PitchX = 70, .PitchY = 36},
    {.Name = "a4-2x8",
     .Description = "A4, 2 x 8 labels of 99.1 x 33.9 mm",
     .PageWidth = kA4Width, .PageHeight = kA4Height, .Columns = 2, .Rows = 8,
     .LabelWidth = 99.1, .LabelHeight = 33.9, .Left = 4.65, .Top = 12.9, .PitchX = 101.6, .PitchY = 33.9},
    {.Name = "a4-2x4",
     .Description = "A4, 2 x 4 labels of 99.1 x 67.7 mm",
     .PageWidth = kA4Width, .PageHeight = kA4Height, .Columns = 2, .Rows = 4,
     .LabelWidth = 99.1, .LabelHeight = 67.7, .Left = 4.65, .Top = 13.1, .PitchX = 101.6, .PitchY = 67.7},
    {.Name = "roll-4x2",
     .Description = "a roll of single labels of 4 x 2 inches (label and thermal printers)",
     .PageWidth = 4 * kInch, .PageHeight = 2 * kInch, .LabelWidth = 4 * kInch, .LabelHeight = 2 * kInch,
     .Roll = true},
};

}  // namespace

// `place` must be from 0 to PerPage() - 1; it is not checked here, and WritePdf starts a new page
// before it gets that far. Place 4 of letter-3x10 is column 1, row 1: X = (0.1875 + 2.75) x 25.4 =
// 74.6 mm and Y = (0.5 + 1) x 25.4 = 38.1 mm. A roll has only place 0, so its pitches can stay 0.
Corner LabelCorner(const Sheet& sheet, int place) {
  const int column = place % sheet.Columns;
  const int row = place / sheet.Columns;
  return {sheet.Left + column * sheet.PitchX, sheet.Top + row * sheet.PitchY};
}

const std::vector<Sheet>& Sheets() { return kSheets; }

// With the present table this is letter-3x10 for sheets and roll-4x2 for rolls. The last return
// serves only a table that has no stock of the kind asked for.
const Sheet& DefaultStock(bool roll) {
  for (const Sheet& sheet : kSheets) {
    if (sheet.Roll == roll) return sheet;
  }
  return kSheets.front();
}

// The match is exact, case included. The caller does not own the result.
const Sheet* SheetNamed(std::string_view name) {
  for (const Sheet& sheet : kSheets) {
    if (sheet.Name == name) return &sheet;
  }
  return nullptr;
}

std::string SheetNames(bool rollsOnly) {
  std::string names;
  for (const Sheet& sheet : kSheets) {
    if (rollsOnly && !sheet.Roll) continue;
    // Tests the text so far and not the position in the table, because skipped sheets must not
    // leave a leading comma.
    if (!names.empty()) names += ", ";
    names += sheet.Name;
  }
  return names;
}

}  // namespace labels
