// Windows are drawn straight onto the platform's screen: the current window,
// colours and cursor all live there, nothing is kept here.
#include "toolkit/Windows.h"

#include "platform/Console.h"
#include "toolkit/FrameGlyphs.h"

namespace toolkit {

namespace {

constexpr std::size_t kMaxTitleLength = 255;

bool Framed(const ScreenWindow& window) {
  return window.FrameColor != window.BackColor;
}

void HorizontalRun(int x1, int x2) {
  for (int column = x1 + 1; column <= x2 - 1; ++column) platform::Write(glyph::kDoubleHorizontal);
}

// The frame is written in a fixed order (top, right side, bottom, left side)
// in screen coordinates; the title follows in the window's own coordinates so
// that a title too wide for the border wraps inside the window.
void DrawFrameAndTitle(const ScreenWindow& w) {
  platform::SetWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);

  platform::GoTo(w.X1, w.Y1);
  platform::Write(glyph::kDoubleDownRight);
  HorizontalRun(w.X1, w.X2);
  platform::GoTo(w.X2, w.Y1);
  platform::Write(glyph::kDoubleDownLeft);

  for (int row = w.Y1 + 1; row <= w.Y2 - 1; ++row) {
    platform::GoTo(w.X2, row);
    platform::Write(glyph::kDoubleVertical);
  }

  platform::GoTo(w.X1, w.Y2);
  platform::Write(glyph::kDoubleUpRight);
  HorizontalRun(w.X1, w.X2);
  platform::Write(glyph::kDoubleUpLeft);

  for (int row = w.Y2 - 1; row >= w.Y1 + 1; --row) {
    platform::GoTo(w.X1, row);
    platform::Write(glyph::kDoubleVertical);
  }

  platform::SetWindow(w.X1, w.Y1, w.X2, w.Y2);
  // A column below 1 is ignored by GoTo: the block then starts at the corner
  // cell, where SetWindow left the cursor.
  platform::GoTo(CenterColumn(static_cast<std::int16_t>(w.Title.size() + 2), w.X1, w.X2), 1);
  platform::SetForeground(15);
  platform::Write(' ');
  platform::Write(w.Title);
  platform::Write(' ');
}

}  // namespace

void DefineWindow(ScreenWindow& window, const std::string& title, std::uint8_t x1,
                  std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                  std::uint8_t textColor, std::uint8_t backColor,
                  std::uint8_t frameColor, bool drawNow) {
  window = ScreenWindow{};
  window.X1 = window.InnerX1 = x1;
  window.Y1 = window.InnerY1 = y1;
  window.X2 = window.InnerX2 = x2;
  window.Y2 = window.InnerY2 = y2;
  if (frameColor != backColor) {
    // Byte arithmetic, as the record stores it.
    window.InnerX1 = static_cast<std::uint8_t>(window.InnerX1 + 2);
    window.InnerX2 = static_cast<std::uint8_t>(window.InnerX2 - 2);
    window.InnerY1 = static_cast<std::uint8_t>(window.InnerY1 + 1);
    // Two- and three-row windows keep their bottom row as text area.
    if (window.InnerY1 + 1 < window.InnerY2) {
      window.InnerY2 = static_cast<std::uint8_t>(window.InnerY2 - 1);
    }
  }
  window.TextColor = textColor;
  window.BackColor = backColor;
  window.FrameColor = frameColor;
  window.Title = title.substr(0, kMaxTitleLength);
  if (drawNow) DrawWindow(window);
}

void DrawWindow(ScreenWindow& window) {
  platform::SetWindow(window.X1, window.Y1, window.X2, window.Y2);
  platform::SetBackground(window.BackColor);
  platform::ClearWindow();
  platform::SetForeground(window.FrameColor);
  if (Framed(window)) DrawFrameAndTitle(window);
  RestoreWindowColors(window);
  platform::SetWindow(window.InnerX1, window.InnerY1, window.InnerX2, window.InnerY2);
  platform::GoTo(1, 1);
}

void SelectWindow(ScreenWindow& window) {
  platform::SetWindow(window.InnerX1, window.InnerY1, window.InnerX2, window.InnerY2);
  RestoreWindowColors(window);
}

void ClearWindowArea(ScreenWindow& window) {
  platform::SetWindow(window.X1, window.Y1, window.X2, window.Y2);
  platform::RestoreStartupAttribute();
  platform::ClearWindow();
  platform::SetWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);
}

void SetColors(std::uint8_t foreground, std::uint8_t background) {
  platform::SetForeground(foreground);
  platform::SetBackground(background);
}

void RestoreWindowColors(const ScreenWindow& window) {
  SetColors(window.TextColor, window.BackColor);
}

std::int16_t CenterColumn(std::int16_t textLength, std::int16_t left, std::int16_t right) {
  const std::int16_t width = static_cast<std::int16_t>(right - left + 1);
  return static_cast<std::int16_t>(width / 2 - textLength / 2);
}

}  // namespace toolkit
