/*
 * Copies the code and attribute of each screen cell, addressed column first and counted from 1,
 * and then the cursor position into the grid.
 */
#include "platform/ScreenModel.h"
#include "platform/terminal/CellGrid.h"

namespace platform::terminal {

void TakeSnapshot(const ScreenModel& model, CellGrid* grid) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      grid->At(column, row) = GridCell{model.Code(column, row), model.Attr(column, row)};
    }
  }
  grid->cursorColumn = model.CursorX();
  grid->cursorRow = model.CursorY();
}

}  // namespace platform::terminal
