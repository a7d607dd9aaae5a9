// Code page 437 as the terminal shows it: every one of the 256 codes has a
// Unicode glyph, so the screen never receives a raw byte. Also the reverse
// direction for keyboard input, where a typed accented letter stands for its
// upper-half code as it did on a DOS keyboard.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The glyph shown for a screen code. Codes 0 and 255 show as a blank; 1..31
// and 127 are the PC's pictographs, not control characters.
char32_t Cp437Glyph(std::uint8_t code);

// The upper-half code (128..255) whose glyph is `ch`, or -1 when `ch` has
// none there. Codes below 128 are never returned: ASCII arrives as typed.
int Cp437UpperCode(char32_t ch);

// The code (1..255) whose glyph is `ch`, for text coming from outside the
// screen (a file): printable ASCII, the pictographs of codes 1..31 and 127,
// the upper half, and code 255 as its non-breaking space. -1 when code page
// 437 shows no such character: control characters (a line break, a tab)
// among them, and code 0, which shows as a blank.
int Cp437Code(char32_t ch);

// Appends the UTF-8 form of `ch`.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace platform
