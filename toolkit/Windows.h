// Framed, titled text windows and the text colours.
//
// A ScreenWindow describes a rectangle of the screen, its colours and title.
// DefineWindow fills the record (deriving the inner text area), DrawWindow
// paints it, SelectWindow makes its inner area current. Window records are
// plain values owned by the programs; nothing here allocates.
#pragma once

#include <cstdint>
#include <string>

namespace toolkit {

struct ScreenWindow {
  std::uint8_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // outer rectangle, screen coordinates
  std::uint8_t InnerX1 = 0, InnerY1 = 0, InnerX2 = 0, InnerY2 = 0;  // text area
  std::uint8_t TextColor = 0;
  std::uint8_t BackColor = 0;
  std::uint8_t FrameColor = 0;  // equal to BackColor: no frame, no visible title
  std::string Title;            // at most 255 characters
};

// Fills the record: outer rectangle, inner rectangle shrunk for a frame (two
// columns each side, one row at the top, one at the bottom only when
// y1 + 2 < y2), colours and title (cut to 255). Draws it when drawNow.
void DefineWindow(ScreenWindow& window, const std::string& title, std::uint8_t x1,
                  std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                  std::uint8_t textColor, std::uint8_t backColor,
                  std::uint8_t frameColor, bool drawNow);

// Clears the outer area in BackColor, draws the double-line frame and the
// title (white, between two blanks, centred in the top border) when framed,
// then makes the inner area current in the window's colours, cursor at (1, 1).
void DrawWindow(ScreenWindow& window);

// Makes the inner area current (cursor at its top-left) in the window's colours.
void SelectWindow(ScreenWindow& window);

// Blanks the outer area in the start-up attribute; afterwards the whole screen
// is the current window and the start-up attribute stays current.
void ClearWindowArea(ScreenWindow& window);

// Sets the foreground, then the background (low three bits).
void SetColors(std::uint8_t foreground, std::uint8_t background);
void RestoreWindowColors(const ScreenWindow& window);

// (right - left + 1) div 2 - length div 2, divisions truncating toward zero:
// the column, relative to a window starting at `left`, at which a text of that
// length starts when centred. May be below 1 for a text too long.
std::int16_t CenterColumn(std::int16_t textLength, std::int16_t left, std::int16_t right);

}  // namespace toolkit
