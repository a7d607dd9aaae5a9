#include "platform/terminal/NarrowGlyphs.h"

#include <array>

namespace platform::terminal {
namespace {

// Codes 128..255 in ASCII: letters without their accents, signs by their
// nearest; a blank marks the codes drawn from the line-drawing set instead.
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAA"  // 80: Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "EaAooouuyOUc YPf"  // 90: É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao?--?" "?!<>"  // A0: á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "                "  // B0: shades, lines and corners
    "                "  // C0
    "                "  // D0
    "aBG SsutFTOd8fen"  // E0: α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "=   ()/~ ..vn2  "; // F0: ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ (no-break space)
static_assert(sizeof kHighAscii == 128 + 1, "one character per code from 128 to 255");

// The line-drawing name of a code, or 0. Double lines have no glyph of
// their own there: they are drawn single.
char LineDrawingName(std::uint8_t code) {
  switch (code) {
    case 179: case 186: return 'x';                          // │ ║
    case 196: case 205: return 'q';                          // ─ ═
    case 218: case 201: case 213: case 214: return 'l';      // ┌ ╔ ╒ ╓
    case 191: case 187: case 183: case 184: return 'k';      // ┐ ╗ ╖ ╕
    case 192: case 200: case 211: case 212: return 'm';      // └ ╚ ╙ ╘
    case 217: case 188: case 189: case 190: return 'j';      // ┘ ╝ ╜ ╛
    case 195: case 204: case 198: case 199: return 't';      // ├ ╠ ╞ ╟
    case 180: case 185: case 181: case 182: return 'u';      // ┤ ╣ ╡ ╢
    case 194: case 203: case 209: case 210: return 'w';      // ┬ ╦ ╤ ╥
    case 193: case 202: case 207: case 208: return 'v';      // ┴ ╩ ╧ ╨
    case 197: case 206: case 215: case 216: return 'n';      // ┼ ╬ ╫ ╪
    case 176: return 'h';                                    // ░
    case 177: case 178: return 'a';                          // ▒ ▓
    case 219: case 220: case 221: case 222: case 223: return '0';  // █ ▄ ▌ ▐ ▀
    case 254: case 7: return '~';                            // ■ •
    case 4: return '`';                                      // ♦
    case 24: case 30: return '-';                            // ↑ ▲
    case 25: case 31: return '.';                            // ↓ ▼
    case 26: case 16: return '+';                            // → ►
    case 27: case 17: return ',';                            // ← ◄
    case 248: return 'f';                                    // °
    case 241: return 'g';                                    // ±
    case 242: return 'z';                                    // ≥
    case 243: return 'y';                                    // ≤
    case 227: return '{';                                    // π
    case 156: return '}';                                    // £
    default: return 0;
  }
}

}  // namespace

NarrowGlyph NarrowGlyphFor(std::uint8_t code) {
  if (const char name = LineDrawingName(code); name != 0) return {true, name};
  if (code == 0 || code == 255) return {false, ' '};
  if (code >= 32 && code < 127) return {false, static_cast<char>(code)};
  if (code >= 128 && kHighAscii[code - 128] != ' ') return {false, kHighAscii[code - 128]};
  return {false, '?'};  // the other pictographs of codes 1..31 and 127
}

char AsciiGlyphFor(std::uint8_t code) {
  const NarrowGlyph glyph = NarrowGlyphFor(code);
  if (!glyph.lineDrawing) return glyph.character;
  switch (glyph.character) {
    case 'x': return '|';
    case 'q': return '-';
    case 'h': case 'a': case '0': return '#';
    case '~': return 'o';
    case '-': return '^';
    case '.': return 'v';
    case '+': return '>';
    case ',': return '<';
    case 'f': return '\'';
    case 'g': return '#';
    case 'z': return '>';
    case 'y': return '<';
    case '{': return '*';
    case '}': return 'f';
    default: return '+';  // corners, tees, crossings and the diamond
  }
}

}  // namespace platform::terminal
