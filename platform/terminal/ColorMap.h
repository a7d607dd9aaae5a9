// PC text attributes as curses colour pairs. The PC palette is numbered
// 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
// 8..15 the bright forms; curses numbers red and blue the other way round.
// A terminal with 16 colours gets all sixteen foregrounds; one with 8 gets
// the base colour in bold for a bright foreground. One without colours gets
// bold for a bright foreground, underline for a light grey background (the
// field boxes and the chosen menu item, black on light grey) and reverse
// video for any other non-black background (the windows), so that a box
// stands apart from the labels around it.
#pragma once

#include <cstdint>

namespace platform::terminal {

// The curses colour number (0..15) of a PC colour (0..15).
int CursesColor(int pcColor);

enum class ColorDepth { kNone, kEight, kSixteen };

// What a terminal supports, from its colour and pair counts.
ColorDepth ChooseColorDepth(bool hasColors, int colors, int colorPairs);

struct CellStyle {
  short pair = 0;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
};

// The colour pair and attributes for a PC attribute byte (foreground in the
// low nibble, background in bits 4..6; bit 7 is ignored).
CellStyle StyleFor(ColorDepth depth, std::uint8_t attribute);

// Defines every pair StyleFor can return (after start_color).
void InitColorPairs(ColorDepth depth);

}  // namespace platform::terminal
