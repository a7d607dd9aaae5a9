/*
 * Applies writes, control codes and window changes to a fixed grid of cells. Write is the full
 * path: it stores a cell, then steps the cursor or wraps, and a line feed on the window's last row
 * scrolls; WritePlain is the shortcut for glyphs that cannot wrap. Cell changes go through
 * TouchRow and cursor moves through MoveCursor, so both raise the generation that backends
 * compare. The cursor stays inside the window, which the index arithmetic relies on.
 */
#include "platform/ScreenModel.h"

namespace platform {

namespace {
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
}  // namespace

void ScreenModel::Reset() {
  // The generation keeps counting up across resets: a backend that presented
  // the old screen must still see every row as changed.
  left_ = 1;
  top_ = 1;
  right_ = kScreenColumns;
  bottom_ = kScreenRows;
  attribute_ = kStartupAttribute;
  // Blank fills with the current attribute, so the start-up attribute has to be set first.
  for (int y = 1; y <= kScreenRows; ++y) Blank(1, kScreenColumns, y);
  MoveCursor(1, 1);
}

void ScreenModel::SetWindow(int x1, int y1, int x2, int y2) {
  // A bad rectangle is ignored whole: window and cursor stay as they were.
  if (x1 > x2 || y1 > y2) return;
  if (x1 < 1 || y1 < 1 || x2 > kScreenColumns || y2 > kScreenRows) return;
  left_ = x1;
  top_ = y1;
  right_ = x2;
  bottom_ = y2;
  MoveCursor(left_, top_);
}

void ScreenModel::GoTo(int column, int row) {
  if (column < 1 || row < 1) return;
  if (column > right_ - left_ + 1 || row > bottom_ - top_ + 1) return;
  MoveCursor(left_ + column - 1, top_ + row - 1);
}

void ScreenModel::SetForeground(int color) {
  // Bits 4..6 keep the background: 0x17 with colour 14 becomes 0x1E.
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (color & 0x0F));
}

void ScreenModel::SetBackground(int color) {
  attribute_ =
      static_cast<std::uint8_t>((attribute_ & 0x0F) | ((color & 0x07) << 4));
}

void ScreenModel::SetAttribute(std::uint8_t attribute) {
  attribute_ = attribute & 0x7F;
}

void ScreenModel::ClearWindow() {
  for (int y = top_; y <= bottom_; ++y) Blank(left_, right_, y);
  MoveCursor(left_, top_);
}

void ScreenModel::ClearToEndOfLine() { Blank(cursorX_, right_, cursorY_); }

bool ScreenModel::Write(std::uint8_t code) {
  switch (code) {
    case kBell:
      return true;
    case kBackspace:
      if (cursorX_ > left_) MoveCursor(cursorX_ - 1, cursorY_);
      return false;
    case kLineFeed:
      LineFeed();
      return false;
    case kCarriageReturn:
      MoveCursor(left_, cursorY_);
      return false;
    default:
      break;
  }
  Store(cursorX_, cursorY_, code);
  // Wrapping happens as soon as the last column is written, so that writing
  // the window's bottom-right cell scrolls at once, as on the PC.
  if (cursorX_ < right_) {
    MoveCursor(cursorX_ + 1, cursorY_);
  } else {
    MoveCursor(left_, cursorY_);
    LineFeed();
  }
  return false;
}

std::string ScreenModel::Row(int y) const {
  std::string row(kScreenColumns, ' ');
  for (int x = 1; x <= kScreenColumns; ++x) {
    row[x - 1] = static_cast<char>(Code(x, y));
  }
  return row;
}

std::size_t ScreenModel::WritePlain(std::string_view text) {
  // The last column is left to Write, since filling it wraps: with the cursor at 78 and right_ at
  // 80, room is 2. At the last column it is 0, and the caller needs Write to get further.
  const std::size_t room = static_cast<std::size_t>(right_ - cursorX_);
  const std::size_t most = text.size() < room ? text.size() : room;
  Cell* cell = &cells_[Index(cursorX_, cursorY_)];
  std::size_t done = 0;
  for (; done < most; ++done) {
    const auto code = static_cast<std::uint8_t>(text[done]);
    if (code == kBell || code == kBackspace || code == kLineFeed || code == kCarriageReturn) break;
    cell[done] = Cell{code, attribute_};
  }
  if (done > 0) {
    TouchRow(cursorY_);
    MoveCursor(cursorX_ + static_cast<int>(done), cursorY_);
  }
  return done;
}

void ScreenModel::Store(int x, int y, std::uint8_t code) {
  cells_[Index(x, y)] = Cell{code, attribute_};
  TouchRow(y);
}

void ScreenModel::Blank(int x1, int x2, int y) {
  for (int x = x1; x <= x2; ++x) cells_[Index(x, y)] = Cell{kBlank, attribute_};
  if (x1 <= x2) TouchRow(y);
}

// Keeps the column; after a scroll the cursor stays where it is, on the row just blanked.
void ScreenModel::LineFeed() {
  if (cursorY_ < bottom_) {
    MoveCursor(cursorX_, cursorY_ + 1);
  } else {
    ScrollUp();
  }
}

void ScreenModel::ScrollUp() {
  // From the top down, so that each row is read before it is overwritten.
  for (int y = top_; y < bottom_; ++y) {
    for (int x = left_; x <= right_; ++x) {
      cells_[Index(x, y)] = cells_[Index(x, y + 1)];
    }
    TouchRow(y);
  }
  Blank(left_, right_, bottom_);
}

void ScreenModel::MoveCursor(int x, int y) {
  cursorX_ = x;
  cursorY_ = y;
  ++generation_;
}

}  // namespace platform
