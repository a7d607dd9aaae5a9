/*
 * Maps a PC attribute byte to the curses pair and text attributes that show it. ChooseColorDepth
 * picks the depth, InitColorPairs defines the pairs for it, and StyleFor then gives the pair for a
 * cell. The last two both number pairs through PairNumber, so they need the same depth, or cells
 * appear in other colours. No state is kept here.
 */
#include "platform/terminal/ColorMap.h"

#include <curses.h>

namespace platform::terminal {
namespace {

constexpr int kCursesFromPc[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,
                                  COLOR_CYAN,  COLOR_RED,     COLOR_MAGENTA,
                                  COLOR_YELLOW, COLOR_WHITE};

// Pair numbers: 8 backgrounds times 16 (or 8) foregrounds, from pair 1 so
// that every combination is sent with explicit colours. With only 64 pairs
// (pair 0 being fixed), light grey on black takes pair 0, the terminal's
// own default colours.
int ForegroundCount(ColorDepth depth) { return depth == ColorDepth::kSixteen ? 16 : 8; }

// With 64 pairs, indexes 0..6 become pairs 1..7, index 7 becomes 0 and 8..63 stay as they are, so
// each index has its own pair within 0..63.
short PairNumber(ColorDepth depth, int foreground, int background) {
  const int index = background * ForegroundCount(depth) + foreground;
  if (depth == ColorDepth::kSixteen) return static_cast<short>(index + 1);
  constexpr int kDefaultIndex = 0 * 8 + 7;  // light grey on black
  if (index == kDefaultIndex) return 0;
  return static_cast<short>(index < kDefaultIndex ? index + 1 : index);
}

}  // namespace

int CursesColor(int pcColor) {
  const int base = kCursesFromPc[pcColor & 7];
  return (pcColor & 8) ? base + 8 : base;
}

ColorDepth ChooseColorDepth(bool hasColors, int colors, int colorPairs) {
  if (!hasColors) return ColorDepth::kNone;
  // Sixteen foregrounds on eight backgrounds take pairs 1..128, and pair 0 comes on top, so at
  // least 129 are needed.
  if (colors >= 16 && colorPairs > 128) return ColorDepth::kSixteen;
  if (colors >= 8 && colorPairs >= 64) return ColorDepth::kEight;
  return ColorDepth::kNone;
}

CellStyle StyleFor(ColorDepth depth, std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  CellStyle style;
  switch (depth) {
    case ColorDepth::kSixteen:
      style.pair = PairNumber(depth, foreground, background);
      break;
    case ColorDepth::kEight:
      // 0x1E has foreground 14 and background 1: base colour 6 in bold, pair 14.
      style.pair = PairNumber(depth, foreground & 7, background);
      style.bold = foreground >= 8;
      break;
    case ColorDepth::kNone:
      style.bold = foreground >= 8;
      style.underline = background == 7;
      style.reverse = background != 0 && background != 7;
      break;
  }
  return style;
}

void InitColorPairs(ColorDepth depth) {
  if (depth == ColorDepth::kNone) return;
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < ForegroundCount(depth); ++foreground) {
      const short pair = PairNumber(depth, foreground, background);
      // Pair 0 is fixed in curses, so init_pair is not called for it.
      if (pair == 0) continue;
      init_pair(pair, static_cast<short>(CursesColor(foreground)),
                static_cast<short>(CursesColor(background)));
    }
  }
}

}  // namespace platform::terminal
