// The 80 x 25 text screen as cells, with the current window, the cursor and
// the current attribute: the one model every backend presents.
//
// All rules of the PC text screen live here, so that the terminal and the
// in-memory backend cannot differ in what a program's output looks like. The
// model does no input or output of its own; the bell (character 7) is only
// reported to the caller, who sounds it.
//
// Coordinates given to and taken from the window-relative operations are
// 1-based and relative to the current window; the accessors for backends
// (Code, Attr, Row, CursorX, CursorY) use screen coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Console.h"

namespace platform {

// Light grey on black: what every backend here starts with.
constexpr std::uint8_t kStartupAttribute = 0x07;

class ScreenModel {
 public:
  ScreenModel() { Reset(); }

  // A blank screen in the start-up attribute, the whole screen as window,
  // the cursor at (1, 1), the start-up attribute current.
  void Reset();

  // --- Window and cursor (window-relative where the Console.h services are).
  void SetWindow(int x1, int y1, int x2, int y2);
  void GoTo(int column, int row);
  int CursorColumn() const { return cursorX_ - left_ + 1; }
  int CursorRow() const { return cursorY_ - top_ + 1; }
  int WindowLeft() const { return left_; }
  int WindowTop() const { return top_; }
  int WindowRight() const { return right_; }
  int WindowBottom() const { return bottom_; }

  // --- Attribute. The blink bit (7) is never set.
  void SetForeground(int color);
  void SetBackground(int color);
  std::uint8_t Attribute() const { return attribute_; }
  void SetAttribute(std::uint8_t attribute);
  void RestoreStartupAttribute() { attribute_ = kStartupAttribute; }

  // --- Output.
  void ClearWindow();
  void ClearToEndOfLine();
  // Writes one byte with the control rules of 8, 10 and 13; every other code
  // but 7 is stored as a glyph. Returns true for 7: the caller rings the bell.
  bool Write(std::uint8_t code);
  // Writes the plain glyphs text starts with, up to the first control code
  // and short of the window's right edge (where writing wraps), as Write
  // does byte by byte but in one step; returns how many it wrote.
  std::size_t WritePlain(std::string_view text);

  // --- For backends and tests (screen coordinates, 1-based).
  std::uint8_t Code(int x, int y) const { return cells_[Index(x, y)].code; }
  std::uint8_t Attr(int x, int y) const { return cells_[Index(x, y)].attr; }
  // The 80 character codes of screen row y.
  std::string Row(int y) const;
  int CursorX() const { return cursorX_; }
  int CursorY() const { return cursorY_; }

  // Change tracking: every change of a cell or of the cursor position raises
  // Generation(). RowGeneration(y) is the generation of row y's last cell
  // change, so a backend that remembers the generation it last presented
  // redraws only the rows whose RowGeneration is above it.
  std::uint64_t Generation() const { return generation_; }
  std::uint64_t RowGeneration(int y) const { return rowGeneration_[y - 1]; }

 private:
  struct Cell {
    std::uint8_t code;
    std::uint8_t attr;
  };

  static int Index(int x, int y) { return (y - 1) * kScreenColumns + (x - 1); }
  void Store(int x, int y, std::uint8_t code);
  void Blank(int x1, int x2, int y);
  void LineFeed();
  void ScrollUp();
  void MoveCursor(int x, int y);
  void TouchRow(int y) { rowGeneration_[y - 1] = ++generation_; }

  std::array<Cell, kScreenColumns * kScreenRows> cells_{};
  std::array<std::uint64_t, kScreenRows> rowGeneration_{};
  std::uint64_t generation_ = 0;
  int left_ = 1, top_ = 1, right_ = kScreenColumns, bottom_ = kScreenRows;
  int cursorX_ = 1, cursorY_ = 1;  // screen coordinates
  std::uint8_t attribute_ = kStartupAttribute;
};

// The model the Console.h services work on (for backends and tests).
const ScreenModel& CurrentScreen();

}  // namespace platform
