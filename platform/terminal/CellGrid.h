// A copy of the 80 x 25 cells as they were (or are to be) presented, kept by
// the terminal backend so that only changed cells are sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Console.h"

namespace platform {
class ScreenModel;
}

namespace platform::terminal {

struct GridCell {
  std::uint8_t code = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const GridCell&) const = default;
};

struct CellGrid {
  std::array<GridCell, kScreenColumns * kScreenRows> cells{};
  int cursorColumn = 1;  // screen coordinates, 1-based
  int cursorRow = 1;

  // 1-based screen coordinates.
  GridCell& At(int column, int row) { return cells[(row - 1) * kScreenColumns + (column - 1)]; }
  const GridCell& At(int column, int row) const {
    return cells[(row - 1) * kScreenColumns + (column - 1)];
  }
};

// Copies the shared cell model's cells and cursor.
void TakeSnapshot(const ScreenModel& model, CellGrid* grid);

// The screen as text lines for printing after the program ends: each row
// with its trailing blanks trimmed, trailing empty rows dropped. A blank
// screen gives no lines. In UTF-8, or with `utf8` false in ASCII
// (NarrowGlyphs.h: AsciiGlyphFor), for a terminal that cannot read UTF-8.
std::vector<std::string> ScreenLines(const CellGrid& grid, bool utf8 = true);

}  // namespace platform::terminal
