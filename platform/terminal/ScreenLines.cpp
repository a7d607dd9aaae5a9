/*
 * Turns a cell grid into text rows, as UTF-8 glyphs or plain ASCII, without trailing blanks or
 * blank rows at the bottom.
 */
#include "platform/terminal/CellGrid.h"
#include "platform/Cp437.h"
#include "platform/terminal/NarrowGlyphs.h"

namespace platform::terminal {

std::vector<std::string> ScreenLines(const CellGrid& grid, bool utf8) {
  std::vector<std::string> lines;
  std::size_t lastNonEmpty = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line;
    std::size_t keep = 0;  // length up to the last non-blank glyph
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::uint8_t code = grid.At(column, row).code;
      const char32_t glyph = utf8 ? Cp437Glyph(code) : static_cast<char32_t>(AsciiGlyphFor(code));
      AppendUtf8(line, glyph);
      if (glyph != U' ') keep = line.size();
    }
    // Counted in bytes, since one UTF-8 glyph may take several.
    line.resize(keep);
    if (!line.empty()) lastNonEmpty = static_cast<std::size_t>(row);
    lines.push_back(std::move(line));
  }
  // Rows count from 1, so this is also the number of lines kept; blank rows above it stay as empty
  // strings.
  lines.resize(lastNonEmpty);
  return lines;
}

}  // namespace platform::terminal
