// What a terminal whose locale is not UTF-8 shows for each code page 437
// code: such a terminal cannot read the UTF-8 glyphs, so the frames, blocks
// and arrows are drawn with the terminal's own line-drawing set (terminfo's
// alternate character set, which curses replaces with ASCII where the
// terminal has none) and every other code with its nearest ASCII character.
#pragma once

#include <cstdint>

namespace platform::terminal {

struct NarrowGlyph {
  // True: `character` is the VT100 name of a line-drawing glyph, as
  // terminfo's acsc knows it ('l' the top-left corner, 'q' a horizontal
  // line, 'x' a vertical one, ...); false: a printable ASCII character.
  bool lineDrawing = false;
  char character = ' ';
};

NarrowGlyph NarrowGlyphFor(std::uint8_t code);

// The same in ASCII alone, where no line-drawing set can be asked for (the
// screen printed after the end): corners and crossings '+', lines '-' and
// '|', blocks '#', arrows '^' 'v' '<' '>', as curses draws them without one.
char AsciiGlyphFor(std::uint8_t code);

}  // namespace platform::terminal
