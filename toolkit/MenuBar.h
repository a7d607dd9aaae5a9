// The horizontal menu bar of the entry programs: a line of items on row
// InnerY2 - 2 of the window, one highlighted, with its help line below.
// Left/Right move the highlight (wrapping), a letter picks the first item
// whose label starts with it and accepts it, Enter accepts.
#pragma once

#include <array>
#include <initializer_list>
#include <cstdint>
#include <string>

#include "toolkit/Windows.h"

namespace toolkit {

struct MenuItem {
  std::uint8_t Column = 0;
  std::string Label;     // first character is the hot letter
  std::string HelpText;  // at most 80 characters
};

struct MenuTable {
  std::uint8_t Count = 0;  // 1..6
  std::array<MenuItem, 6> Items{};
};

// Builds a table, cutting each label to labelLength (20 in the software
// program, 25 in the hardware program) and each help text to 80.
MenuTable MakeMenu(std::uint8_t labelLength, std::initializer_list<MenuItem> items);

// Set by DrawMenu, used by DrawMenuItem: rows of the menu window.
extern std::uint8_t MenuRow;
extern std::uint8_t HelpRow;

// `selection` (1..Count) is the item highlighted at first and, on return,
// the item chosen. The bar stays on screen with the chosen item highlighted.
void MenuBar(ScreenWindow& window, const MenuTable& menu, std::int16_t& selection);

void DrawMenu(ScreenWindow& window, const MenuTable& menu, std::int16_t selected);

void DrawMenuItem(ScreenWindow& window, const MenuTable& menu, std::int16_t item,
                  bool highlighted, bool withHelp);

// True when an item's label begins with `letter`; the selection is then the
// first such item. Otherwise false and the selection unchanged.
bool FindHotLetter(const MenuTable& menu, char letter, std::int16_t& selection);

}  // namespace toolkit
