/*
 * Builds menu tables and runs a one-line menu with a help line beneath it. MenuBar paints
 * everything once through DrawMenu, then loops on keys, repainting just the two items affected
 * when the selection moves. The row numbers are shared state: DrawMenu must run before
 * DrawMenuItem, since it derives them from the window. Item numbers are 1-based throughout, while
 * the table's array is 0-based.
 */
#include "toolkit/MenuBar.h"

#include <algorithm>

#include "platform/Console.h"
#include "toolkit/Keys.h"

namespace toolkit {

std::uint8_t MenuRow = 0;
std::uint8_t HelpRow = 0;

namespace {

constexpr std::size_t kMaxItems = 6;
constexpr std::size_t kMaxHelpLength = 80;

// Caps the stored count at the array size, so a table filled in without MakeMenu cannot lead a
// loop past the sixth slot.
int ItemCount(const MenuTable& menu) {
  return std::min<int>(menu.Count, static_cast<int>(kMaxItems));
}

int InnerWidth(const ScreenWindow& window) {
  return window.InnerX2 - window.InnerX1 + 1;
}

void Blanks(int count) {
  for (int i = 0; i < count; ++i) platform::Write(' ');
}

}  // namespace

MenuTable MakeMenu(std::uint8_t labelLength, std::initializer_list<MenuItem> items) {
  MenuTable menu;
  for (const MenuItem& item : items) {
    // Items past the sixth are dropped: a list of eight gives Count 6.
    if (menu.Count >= kMaxItems) break;
    MenuItem& slot = menu.Items[menu.Count++];
    slot.Column = item.Column;
    slot.Label = item.Label.substr(0, labelLength);
    slot.HelpText = item.HelpText.substr(0, kMaxHelpLength);
  }
  return menu;
}

void DrawMenuItem(ScreenWindow& window, const MenuTable& menu, std::int16_t item,
                  bool highlighted, bool withHelp) {
  if (item < 1 || item > ItemCount(menu)) return;  // no such slot to draw
  const MenuItem& entry = menu.Items[item - 1];

  SelectWindow(window);
  if (highlighted) {
    SetColors(0, 15);
  } else {
    RestoreWindowColors(window);
  }
  platform::GoTo(entry.Column, MenuRow);
  platform::Write(' ');
  platform::Write(entry.Label);
  platform::Write(' ');

  if (withHelp) {
    // Blank the whole line first: a shorter text must not leave a longer
    // one's tail behind.
    SetColors(15, 1);
    platform::GoTo(1, HelpRow);
    Blanks(InnerWidth(window));
    platform::GoTo(1, HelpRow);
    platform::Write(' ');
    platform::Write(entry.HelpText);
  }
  RestoreWindowColors(window);
}

void DrawMenu(ScreenWindow& window, const MenuTable& menu, std::int16_t selected) {
  SelectWindow(window);
  // With InnerY2 at 24, help goes to row 23 and the menu to row 22.
  HelpRow = static_cast<std::uint8_t>(window.InnerY2 - 1);
  MenuRow = static_cast<std::uint8_t>(HelpRow - 1);
  platform::GoTo(1, MenuRow);
  Blanks(InnerWidth(window));
  for (int item = 1; item <= ItemCount(menu); ++item) {
    DrawMenuItem(window, menu, static_cast<std::int16_t>(item), false, false);
  }
  // Drawn last so the highlight replaces the plain copy the loop has just written.
  DrawMenuItem(window, menu, selected, true, true);
}

// The comparison is case-sensitive and MenuBar passes capitals, so a label needs a leading capital
// A-Z to be reachable by letter.
bool FindHotLetter(const MenuTable& menu, char letter, std::int16_t& selection) {
  for (int item = 1; item <= ItemCount(menu); ++item) {
    const std::string& label = menu.Items[item - 1].Label;
    if (!label.empty() && label.front() == letter) {
      selection = static_cast<std::int16_t>(item);
      return true;
    }
  }
  return false;
}

void MenuBar(ScreenWindow& window, const MenuTable& menu, std::int16_t& selection) {
  DrawMenu(window, menu, selection);
  const std::int16_t count = static_cast<std::int16_t>(ItemCount(menu));
  std::int16_t previous = selection;
  bool done = false;
  do {
    const std::uint8_t key = UpperKey(ReadKeyCode());
    if (key == kLeft) {
      // Wraps at both ends: with four items, Left on 1 gives 4 and Right on 4 gives 1.
      selection = selection == 1 ? count : static_cast<std::int16_t>(selection - 1);
    } else if (key == kRight) {
      selection = selection == count ? 1 : static_cast<std::int16_t>(selection + 1);
    } else if (key >= 'A' && key <= 'Z') {
      done = FindHotLetter(menu, static_cast<char>(key), selection);
    } else if (key == kEnter) {
      done = true;
    }
    // Esc and every other key leave the bar as it is.
    if (selection != previous) {
      DrawMenuItem(window, menu, previous, false, false);
      DrawMenuItem(window, menu, selection, true, true);
    }
    previous = selection;
  } while (!done);
}

}  // namespace toolkit
