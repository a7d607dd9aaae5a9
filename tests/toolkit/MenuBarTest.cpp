/*
 * Tests the menu bar on a memory screen: how a menu table is built and cut to size, how the bar
 * and its help line are drawn, and how keys move or accept the selection. SetUp draws one window
 * over the whole 80 by 25 screen, and the tests compare the resulting cells and colours. Tests of
 * the key loop must queue their keys before calling MenuBar, which reads until an item is accepted
 * or the program is ended. The selection goes in and comes back through one 16-bit variable that
 * counts from 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/ToolkitFixture.h"
#include "toolkit/Keys.h"
#include "toolkit/MenuBar.h"
#include "toolkit/Windows.h"
#include "tests/support/CaseNames.h"

namespace toolkit::test {
namespace {

constexpr int kMenuLine = 23;
constexpr int kHelpLine = 24;

// The four labels start with different letters, so each hot letter leads to exactly one item.
MenuTable MainMenu() {
  return MakeMenu(20, {{12, "Add", "Add a new record to the database"},
                       {28, "Find", "Search for a record on a code or name"},
                       {44, "List", "List qel records to the screen or the printer"},
                       {60, "Quit", "Quit the program"}});
}

// Two labels start with D, which makes the order of the hot letter search visible. The first label
// has 24 characters: cut to 20 it covers columns 2..23 with its blanks, while uncut it would run
// to 27 and into the item at 25.
MenuTable ListOrderMenu(std::uint8_t labelLength) {
  return MakeMenu(labelLength,
                  {{2, "DEPARTMENT SERIAL NUMBER", "Sort records by DSN NUMBER"},
                   {25, "DEPARTMENT", "Sort records by DEPARTMENT CODE"},
                   {38, "ASDP NUMBER", "List records by ASDP NUMBER"},
                   {57, "UNSORTED", "LIST RECORDS IN ORDER THEY WERE ENTERED"},
                   {68, "Exit", "Exit to the previous menu"}});
}

class MenuBarTest : public ToolkitTest {
 protected:
  void SetUp() override {
    // The base class installs the memory backend, so it must run before DefineWindow draws.
    ToolkitTest::SetUp();
    // Colours 15 on 0 give the attribute 0x0F that the tests expect. Frame and background are
    // equal, so there is no frame and the inner area is the whole screen.
    DefineWindow(screen, "", 1, 1, 80, 25, 15, 0, 0, true);
  }

  // The menu line and help line as they should look with `item` chosen.
  void ExpectShowing(const MenuTable& menu, int item) {
    // `item` counts from 1, the Items array from 0.
    const MenuItem& chosen = menu.Items[item - 1];
    const std::string help = " " + chosen.HelpText;
    // The subtraction is unsigned, so a help text checked here may have at most 79 characters.
    EXPECT_EQ(backend.Row(kHelpLine), help + std::string(80 - help.size(), ' '));
    EXPECT_EQ(backend.AttrRuns(kHelpLine), "1F*80");
    for (int n = 1; n <= menu.Count; ++n) {
      const MenuItem& entry = menu.Items[n - 1];
      // One blank on each side belongs to the item: "Add" at column 12 covers 12..16.
      const int width = static_cast<int>(entry.Label.size()) + 2;
      EXPECT_EQ(Cells(kMenuLine, entry.Column, entry.Column + width - 1),
                " " + entry.Label + " ");
      for (int x = entry.Column; x < entry.Column + width; ++x) {
        EXPECT_EQ(backend.Attr(x, kMenuLine), n == item ? 0x70 : 0x0F)
            << "item " << n << " column " << x;
      }
    }
  }

  ScreenWindow screen;
};

TEST_F(MenuBarTest, MakeMenuCutsLabelsAndHelp) {
  EXPECT_EQ(ListOrderMenu(20).Items[0].Label, "DEPARTMENT SERIAL NU");
  EXPECT_EQ(ListOrderMenu(25).Items[0].Label, "DEPARTMENT SERIAL NUMBER");
  EXPECT_EQ(ListOrderMenu(20).Count, 5);
  const MenuTable menu = MakeMenu(20, {{1, "A", std::string(90, 'h')}});
  EXPECT_EQ(menu.Count, 1);
  EXPECT_EQ(menu.Items[0].HelpText.size(), 80u);
  // Slots past Count can still be read and hold an empty label and column 0.
  EXPECT_TRUE(menu.Items[1].Label.empty());
  EXPECT_EQ(menu.Items[1].Column, 0);
}

TEST_F(MenuBarTest, DrawMenuShowsEveryItemAndTheSelectedHelp) {
  // Fills the row with marks first; otherwise a DrawMenu that never blanked the line would pass
  // too.
  platform::GoTo(1, kMenuLine);
  platform::Write(std::string(80, '#'));
  const MenuTable menu = MainMenu();
  DrawMenu(screen, menu, 2);
  EXPECT_EQ(MenuRow, kMenuLine);
  EXPECT_EQ(HelpRow, kHelpLine);
  ExpectShowing(menu, 2);
  EXPECT_EQ(Cells(kMenuLine, 1, 11), std::string(11, ' ')) << "line blanked first";
  // "Find" with its two blanks takes 6 cells from column 28, which leaves 27 before it and 47
  // after it.
  EXPECT_EQ(backend.AttrRuns(kMenuLine), "0F*27 70*6 0F*47");
  // Drawing ends in the window's own colours, not in those of the chosen item or the help line.
  EXPECT_EQ(platform::TextAttribute(), 0x0F);
}

TEST_F(MenuBarTest, ItemsTakeTheWindowColours) {
  ScreenWindow blue;
  // The window is not drawn here, so the 0x1E cells (14 on 1) come from DrawMenu. Column 1 belongs
  // to no item, which shows that the blanked part of the line takes the window colours as well.
  DefineWindow(blue, "", 1, 1, 80, 25, 14, 1, 1, false);
  DrawMenu(blue, MainMenu(), 1);
  EXPECT_EQ(backend.Attr(28, kMenuLine), 0x1E);
  EXPECT_EQ(backend.Attr(1, kMenuLine), 0x1E);
  EXPECT_EQ(backend.Attr(12, kMenuLine), 0x70);
}

struct ChoiceCase {
  const char* name;
  bool listOrder;  // else the main menu
  int initial;
  std::vector<Keys> keys;
  int chosen;
};
// Found by GoogleTest through argument-dependent lookup; without it a failure would print the raw
// bytes of the case.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class MenuChoices : public MenuBarTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(MenuChoices, KeysPickTheItem) {
  const ChoiceCase& c = GetParam();
  const MenuTable menu = c.listOrder ? ListOrderMenu(20) : MainMenu();
  for (const Keys& keys : c.keys) Push({keys});
  std::int16_t selection = static_cast<std::int16_t>(c.initial);
  MenuBar(screen, menu, selection);
  EXPECT_EQ(selection, c.chosen);
  // A menu that accepted too soon would leave the rest of the script, such as the final Enter, in
  // the queue.
  EXPECT_EQ(backend.KeysLeft(), 0u) << "the menu ended early";
  ExpectShowing(menu, c.chosen);
}

// Arrows only move and need Enter to accept, while a hot letter does both, so those rows have no
// Enter. In the list order menu "d" goes to item 1 even from item 3; item 2 shares its letter and
// is reached by arrow.
const ChoiceCase kChoices[] = {
    {"EnterAcceptsInitial", false, 3, {"\r"}, 3},
    {"LeftWrapsToLast", false, 1, {Ext(Backend::kLeft), "\r"}, 4},
    {"RightWrapsToFirst", false, 4, {Ext(Backend::kRight), "\r"}, 1},
    {"RightTwice", false, 1, {Ext(Backend::kRight), Ext(Backend::kRight), "\r"}, 3},
    {"LeftThenRightBack", false, 2, {Ext(Backend::kLeft), Ext(Backend::kRight), "\r"}, 2},
    {"HotLetterAccepts", false, 1, {"q"}, 4},
    {"UpperHotLetter", false, 1, {"L"}, 3},
    {"HotLetterOfCurrentItem", false, 2, {"F"}, 2},
    {"UnknownLetterIgnored", false, 1, {"z", "\r"}, 1},
    {"OtherKeysIgnored", false, 2,
     {"\x1B\t 1", Ext(Backend::kUp), Ext(Backend::kDown), Ext(Backend::kF2), Ext(Backend::kF3),
      Ext(Backend::kHome), Ext(Backend::kEnd), "\r"},
     2},
    {"DPicksFirstDepartmentItem", true, 3, {"d"}, 1},
    {"SecondDepartmentItemByArrow", true, 1, {Ext(Backend::kRight), "\r"}, 2},
    {"UnsortedByLetter", true, 1, {"U"}, 4},
};

INSTANTIATE_TEST_SUITE_P(Table, MenuChoices, ::testing::ValuesIn(kChoices),
                         test_support::NameOfCase());

TEST_F(MenuBarTest, ShorterHelpLeavesNoRemains) {
  const MenuTable menu = MainMenu();
  Push({Ext(Backend::kRight), "\r"});
  // Item 3 has the longer help text, ending in "printer", which would show behind "Quit the
  // program" if the line were not blanked.
  std::int16_t selection = 3;
  MenuBar(screen, menu, selection);
  EXPECT_EQ(backend.Row(kHelpLine).find("printer"), std::string::npos);
  ExpectShowing(menu, 4);
}

// Writes reach the backend one offer each, so an idle key leaves the count
// as it was and a redraw raises it.
TEST_F(MenuBarTest, RedrawsOnlyWhenTheSelectionChanges) {
  const MenuTable menu = MainMenu();
  auto writesFor = [&](std::initializer_list<Keys> keys) {
    for (const Keys& k : keys) Push({k});
    // Taken after the keys are queued, so the difference covers the MenuBar call alone.
    const int before = backend.DeferredPresents();
    std::int16_t selection = 1;
    MenuBar(screen, menu, selection);
    return backend.DeferredPresents() - before;
  };
  // The baseline: the first drawing of the menu plus an Enter that changes nothing.
  const int enterOnly = writesFor({"\r"});
  EXPECT_EQ(writesFor({"A"}), enterOnly) << "hot letter of the current item";
  EXPECT_EQ(writesFor({"\x1B\tx\r"}), enterOnly) << "ignored keys";
  EXPECT_GT(writesFor({"F"}), enterOnly) << "a new item is drawn";
}

TEST_F(MenuBarTest, FindHotLetterFirstExactMatch) {
  const MenuTable menu = ListOrderMenu(20);
  struct Case {
    char letter;
    bool found;
    int selection;
  };
  // The match is exact, so 'd' fails where 'D' succeeds. An empty std::string gives '\0' at index
  // 0, so the last case would catch a search that matches blank labels.
  for (const Case& c : {Case{'D', true, 1}, Case{'A', true, 3}, Case{'U', true, 4},
                        Case{'E', true, 5}, Case{'X', false, 2}, Case{'d', false, 2},
                        Case{'\0', false, 2}}) {
    // No successful case ends at 2, so a 2 afterwards means the selection was left alone.
    std::int16_t selection = 2;
    EXPECT_EQ(FindHotLetter(menu, c.letter, selection), c.found) << c.letter;
    EXPECT_EQ(selection, c.selection) << c.letter;
  }
}

TEST_F(MenuBarTest, CtrlCEndsTheProgram) {
  // The arrow comes first so that Ctrl-C is tried after the menu has already moved; the end of the
  // program arrives here as an exception.
  Push({Ext(Backend::kRight), Keys::Code(kCtrlC)});
  std::int16_t selection = 1;
  EXPECT_THROW(MenuBar(screen, MainMenu(), selection), platform::Halted);
}

}  // namespace
}  // namespace toolkit::test
