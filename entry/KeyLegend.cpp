/*
 * Writes the legend of editing keys from strings that carry their own colour changes.
 * ShowKeyLegend blanks both rows, then lets WriteLegend write one legend after another from
 * wherever the cursor stands, so their spacing comes from the blanks in the strings.
 */
#include "entry/KeyLegend.h"

#include <string>

#include "entry/ProgramState.h"
#include "platform/Console.h"
#include "toolkit/Windows.h"

namespace entry {

namespace {

constexpr std::uint8_t kLegendText = 15;
constexpr std::uint8_t kLegendBack = 3;
// These two codes act as switches inside a legend, so their own glyphs cannot be shown there.
constexpr char kKeyOn = 2;   // switch to the key colours
constexpr char kKeyOff = 5;  // back to the legend colours

using namespace std::string_literals;

// The s suffix makes the first piece a std::string, so + appends the code; on a plain literal it
// would move the pointer.
const std::string kKeyLegends[5] = {
    "  "s + kKeyOn + "\x11\xC4\xD9" + kKeyOff + "-Next Field",
    "  "s + kKeyOn + "F2" + kKeyOff + "-Add Record   " + kKeyOn + "ESC" + kKeyOff + "-Exit  " +
        kKeyOn + "F3" + kKeyOff + "-Date",
    "   "s + kKeyOn + "\x19" + kKeyOff + "-Next  " + kKeyOn + "\x18" + kKeyOff + "-Previous",
    "  "s + kKeyOn + "\x1B" + kKeyOff + "-Cursor Left    " + kKeyOn + "\x1A" + kKeyOff +
        "-CursorRight",
    "   "s + kKeyOn + "^Y" + kKeyOff + "-Delete To EOL   " + kKeyOn + "DEL" + kKeyOff +
        "-Delete Char",
};

}  // namespace

void WriteLegend(int n) {
  toolkit::SetColors(kLegendText, kLegendBack);
  // Legends are numbered from 1, the array from 0; n must stay within 1..5.
  for (char code : kKeyLegends[n - 1]) {
    if (code == kKeyOn) {
      toolkit::SetColors(0, 15);
    } else if (code == kKeyOff) {
      toolkit::SetColors(kLegendText, kLegendBack);
    } else {
      platform::Write(code);
    }
  }
}

void ShowKeyLegend() {
  ProgramState& state = State();
  toolkit::ScreenWindow& full = state.FullScreenWindow;
  toolkit::SelectWindow(full);
  toolkit::SetColors(kLegendText, kLegendBack);
  // Both edges belong to the window, hence the 1: columns 1 to 80 make 80.
  const int width = full.InnerX2 - full.InnerX1 + 1;
  platform::GoTo(1, 23);
  platform::WritePadded("", width);
  platform::GoTo(1, 24);
  platform::WritePadded("", width);
  platform::GoTo(1, 23);
  for (int n = 1; n <= 3; ++n) WriteLegend(n);
  platform::GoTo(1, 24);
  for (int n = 4; n <= 5; ++n) WriteLegend(n);
  toolkit::SelectWindow(state.FormWindow);
}

}  // namespace entry
