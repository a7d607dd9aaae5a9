// The PC text-screen rules of the shared cell model, seen through the
// Console.h services.
#include <string>
#include <vector>

#include "platform/ScreenModel.h"
#include "ConsoleFixture.h"

namespace platform::test {
namespace {

using ScreenRules = ConsoleTest;

// Corners in the order SetWindow takes them. Nothing is checked here, so the type can also hold
// the rectangles that SetWindow must refuse.
struct Rect {
  int x1, y1, x2, y2;
};

TEST_F(ScreenRules, StartsBlankInLightGreyWithWholeScreenWindow) {
  // The attribute and the text are spoiled first, so the blank row and the 07 checked below can
  // only come from the reset in UseBackend.
  SetTextAttribute(0x1E);
  Write("junk");
  UseBackend(&backend);  // installing a backend starts a fresh screen
  EXPECT_EQ(backend.Row(1), std::string(80, ' '));
  // AttrRuns gives runs as hex attribute*cells, so a single run has to cover all 80 columns.
  EXPECT_EQ(backend.AttrRuns(1), "07*80");
  EXPECT_EQ(TextAttribute(), 0x07);
  EXPECT_EQ(WindowLeft(), 1);
  EXPECT_EQ(WindowTop(), 1);
  EXPECT_EQ(WindowRight(), 80);
  EXPECT_EQ(WindowBottom(), 25);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(ScreenRules, SetWindowHomesTheCursor) {
  GoTo(30, 12);
  SetWindow(10, 5, 40, 20);
  EXPECT_EQ(WindowLeft(), 10);
  EXPECT_EQ(WindowTop(), 5);
  EXPECT_EQ(WindowRight(), 40);
  EXPECT_EQ(WindowBottom(), 20);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  // The backend counts in screen cells while CursorColumn and CursorRow count from the window's
  // corner, so window cell 1,1 is screen cell 10,5.
  EXPECT_EQ(backend.CursorX(), 10);
  EXPECT_EQ(backend.CursorY(), 5);
}

TEST_F(ScreenRules, BadRectanglesAreIgnored) {
  const std::vector<Rect> bad = {
      {41, 5, 40, 20},  // x1 > x2
      {10, 21, 40, 20},  // y1 > y2
      {0, 5, 40, 20},   {10, 0, 40, 20},  {10, 5, 81, 20},
      {10, 5, 40, 26},  {-3, -3, 5, 5},
  };
  for (const Rect& r : bad) {
    // The good window is set again for each case, so one wrongly accepted rectangle cannot spoil
    // the next case. The cursor is moved off 1,1 because a window that was accepted would home it,
    // and that has to show.
    SetWindow(10, 5, 40, 20);
    GoTo(3, 4);
    SetWindow(r.x1, r.y1, r.x2, r.y2);
    SCOPED_TRACE(std::to_string(r.x1) + "," + std::to_string(r.y1) + "," +
                 std::to_string(r.x2) + "," + std::to_string(r.y2));
    EXPECT_EQ(WindowLeft(), 10);
    EXPECT_EQ(WindowTop(), 5);
    EXPECT_EQ(WindowRight(), 40);
    EXPECT_EQ(WindowBottom(), 20);
    EXPECT_EQ(CursorColumn(), 3);
    EXPECT_EQ(CursorRow(), 4);
  }
  SetWindow(80, 25, 80, 25);  // a single cell is a good rectangle
  EXPECT_EQ(WindowLeft(), 80);
  EXPECT_EQ(WindowTop(), 25);
}

TEST_F(ScreenRules, GoToIsRelativeAndIgnoresPositionsOutsideTheWindow) {
  SetWindow(10, 5, 40, 20);  // 31 columns, 16 rows
  // The far corner still counts as inside: 10 + 31 - 1 = 40 and 5 + 16 - 1 = 20.
  GoTo(31, 16);
  EXPECT_EQ(backend.CursorX(), 40);
  EXPECT_EQ(backend.CursorY(), 20);
  GoTo(2, 3);
  EXPECT_EQ(backend.CursorX(), 11);
  EXPECT_EQ(backend.CursorY(), 7);
  // Zero, negative and one-too-far values in either direction, and 80,25, which is on the screen
  // but not in the window. Each must leave the cursor at the 2,3 set above.
  const std::vector<std::pair<int, int>> outside = {
      {0, 1}, {1, 0}, {32, 1}, {1, 17}, {-1, 5}, {80, 25}};
  for (auto [column, row] : outside) {
    GoTo(column, row);
    EXPECT_EQ(CursorColumn(), 2) << column << "," << row;
    EXPECT_EQ(CursorRow(), 3) << column << "," << row;
  }
}

TEST_F(ScreenRules, WritingWrapsAtTheWindowsRightEdge) {
  SetWindow(10, 5, 14, 8);
  SetTextAttribute(0x1F);
  // The window is five columns wide. From column 4, A and B take screen columns 13 and 14, then C
  // and D go to columns 10 and 11 of the next row, which leaves the cursor at 3,2. Cells reads
  // columns 9 to 15, one cell beyond the window on both sides.
  GoTo(4, 1);
  Write("ABCD");
  EXPECT_EQ(Cells(5, 9, 15), "    AB ");
  EXPECT_EQ(Cells(6, 9, 15), " CD    ");
  EXPECT_EQ(backend.Char(15, 5), ' ');  // nothing outside the window
  EXPECT_EQ(backend.Attr(15, 5), 0x07);
  EXPECT_EQ(backend.Attr(10, 6), 0x1F);
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 2);
}

// A text written at once lands as its bytes written one by one would, on
// either side of the right edge: ending just before it, on it, or past it.
TEST_F(ScreenRules, TextWritesAsItsBytesOneByOne) {
  // Returns both window rows and the cursor as one string, so that two ways of writing can be
  // compared at once. Writing starts on the lower of the two rows, so reaching the right edge also
  // scrolls. With column 4 and "ABC", A and B fill the row, the window scrolls, and C lands in
  // column 1 with the cursor at 2,2.
  const auto written = [&](int column, const std::string& text, bool whole) {
    UseBackend(&backend);
    SetWindow(10, 5, 14, 6);
    SetTextAttribute(0x1F);
    GoTo(column, 2);
    if (whole) {
      Write(text);
    } else {
      for (char c : text) Write(c);
    }
    return Cells(5, 9, 15) + "|" + Cells(6, 9, 15) + "|" + std::to_string(CursorColumn()) +
           "," + std::to_string(CursorRow());
  };
  // Six bytes are one more than the window's width, so the longest text passes the edge even from
  // column 1.
  for (int column = 1; column <= 5; ++column) {
    for (std::size_t length = 1; length <= 6; ++length) {
      const std::string text = std::string("ABCDEF").substr(0, length);
      EXPECT_EQ(written(column, text, true), written(column, text, false))
          << "column " << column << ", " << length << " bytes";
    }
  }
}

TEST_F(ScreenRules, WritingTheBottomRightCellScrollsOnlyTheWindow) {
  // Row y is filled with the y-th letter, so row 5 holds e and any moved row can be recognised.
  // Row 25 stays blank, because filling its last cell would scroll the whole screen and shift the
  // letters.
  for (int y = 1; y <= 24; ++y) {
    GoTo(1, y);
    Write(std::string(80, static_cast<char>('a' + y - 1)));
  }
  SetWindow(10, 5, 14, 7);
  SetTextAttribute(0x4E);
  GoTo(1, 3);
  Write("VWXYZ");  // fills the bottom row: the window scrolls at once
  // Window rows 5 to 7 move up by one: row 5 takes the f cells, row 6 the new text, and row 7
  // becomes blank. Columns 9 and 15 and rows 4 and 8 keep their letters.
  EXPECT_EQ(Cells(4, 9, 15), "ddddddd");
  EXPECT_EQ(Cells(5, 9, 15), "efffffe");
  EXPECT_EQ(Cells(6, 9, 15), "fVWXYZf");
  EXPECT_EQ(Cells(7, 9, 15), "g     g");
  EXPECT_EQ(Cells(8, 9, 15), "hhhhhhh");
  EXPECT_EQ(backend.Attr(10, 7), 0x4E);  // new bottom row: current attribute
  EXPECT_EQ(backend.Attr(9, 7), 0x07);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 3);
}

TEST_F(ScreenRules, FullScreenBottomRightCellScrollsTheScreen) {
  GoTo(1, 1);
  Write("top");
  // Z fills the last cell and the scroll follows at once, so Z ends up on row 24 and "top" leaves
  // the screen.
  GoTo(80, 25);
  Write('Z');
  EXPECT_EQ(Cells(1, 1, 3), "   ");
  EXPECT_EQ(backend.Char(80, 24), 'Z');
  EXPECT_EQ(backend.Row(25), std::string(80, ' '));
  EXPECT_EQ(backend.CursorX(), 1);
  EXPECT_EQ(backend.CursorY(), 25);
}

TEST_F(ScreenRules, ControlCharacters) {
  SetWindow(10, 5, 20, 6);
  GoTo(5, 1);
  // a and b go to columns 5 and 6, two backspaces return to column 5, and X replaces only the a.
  // Window column 5 is screen column 14.
  Write("ab\b\bX");  // backspace moves left without erasing
  EXPECT_EQ(Cells(5, 14, 15), "Xb");
  Write("\r");
  EXPECT_EQ(CursorColumn(), 1);
  Write("\b");  // not past the left edge
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  GoTo(4, 1);
  Write("\n");  // down one row, column kept
  EXPECT_EQ(CursorColumn(), 4);
  EXPECT_EQ(CursorRow(), 2);
  // Q is stored at column 4 of the lower row, then the line feed moves it to the upper row,
  // pushing out the "Xb" row. The cursor keeps column 5.
  Write("Q\n");  // at the bottom row: scrolls the window
  EXPECT_EQ(CursorColumn(), 5);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(Cells(5, 10, 20), "   Q       ");
  EXPECT_EQ(Cells(6, 10, 20), std::string(11, ' '));
  EXPECT_TRUE(backend.Tones().empty());
}

TEST_F(ScreenRules, BellSoundsAndStoresNothing) {
  Write("A\aB");
  EXPECT_EQ(Cells(1, 1, 3), "AB ");
  ASSERT_EQ(backend.Tones().size(), 1u);
  EXPECT_EQ(backend.Tones()[0].hertz, 800);
}

TEST_F(ScreenRules, OtherBytesAreStoredAsGlyphs) {
  // Built from a list of characters because a string made from a literal would end at the leading
  // zero byte.
  const std::string codes = {'\0', '\1', '\t', '\x0B', '\x0C', '\x1B',
                             '\x7F', '\xC9', '\xFF'};
  Write(codes);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // The cast keeps bytes such as 0xC9 from comparing as negative numbers where char is signed.
    EXPECT_EQ(backend.Char(static_cast<int>(i) + 1, 1),
              static_cast<std::uint8_t>(codes[i]))
        << "byte " << i;
  }
  EXPECT_EQ(CursorColumn(), static_cast<int>(codes.size()) + 1);
}

TEST_F(ScreenRules, ColoursAndAttribute) {
  struct Case {
    int fg, bg;
    std::uint8_t attr;
  };
  // The foreground keeps its low four bits and the background its low three, placed above them.
  // For 31 and 9 that gives 15 and 1, hence 0x1F.
  const std::vector<Case> cases = {
      {0, 15, 0x70}, {15, 0, 0x0F}, {14, 1, 0x1E}, {31, 9, 0x1F}, {7, 4, 0x47}};
  for (const Case& c : cases) {
    SetForeground(c.fg);
    SetBackground(c.bg);
    EXPECT_EQ(TextAttribute(), c.attr) << c.fg << "/" << c.bg;
  }
  SetTextAttribute(0xCE);  // the blink bit is never set
  EXPECT_EQ(TextAttribute(), 0x4E);
  RestoreStartupAttribute();
  EXPECT_EQ(TextAttribute(), 0x07);
}

TEST_F(ScreenRules, ClearWindowAndClearToEndOfLine) {
  // Fills rows 1 to 3 exactly, so any cell that is cleared shows up among the # signs.
  Write(std::string(80 * 3, '#'));
  SetWindow(5, 1, 10, 2);
  SetTextAttribute(0x20);
  GoTo(3, 2);
  // Clears with the current attribute and homes the cursor, from window cell 3,2 to screen cell
  // 5,1.
  ClearWindow();
  EXPECT_EQ(Cells(1, 4, 11), "#      #");
  EXPECT_EQ(Cells(2, 4, 11), "#      #");
  EXPECT_EQ(backend.AttrRuns(2), "07*4 20*6 07*70");
  EXPECT_EQ(backend.CursorX(), 5);
  EXPECT_EQ(backend.CursorY(), 1);

  SetWindow(1, 3, 20, 3);
  SetTextAttribute(0x30);
  GoTo(15, 1);
  // Clears from the cursor's own cell to the window's edge, not the screen's: columns 15 to 20 are
  // six cells, and column 21 keeps its #.
  ClearToEndOfLine();
  EXPECT_EQ(Cells(3, 13, 21), "##      #");
  EXPECT_EQ(CursorColumn(), 15);
  EXPECT_EQ(backend.AttrRuns(3), "07*14 30*6 07*60");
}

TEST_F(ScreenRules, PaddedWrites) {
  struct Case {
    std::string text;
    int width;
    std::string shown;
  };
  // The width is a minimum: blanks go in front, longer text is not cut, and a zero or negative
  // width adds nothing.
  const std::vector<Case> strings = {{"AB", 5, "   AB"}, {"", 3, "   "},
                                     {"", 0, ""},       {"", -2, ""},
                                     {"ABCD", 2, "ABCD"}, {"ABC", 3, "ABC"}};
  for (const Case& c : strings) {
    UseBackend(&backend);
    WritePadded(c.text, c.width);
    EXPECT_EQ(Cells(1, 1, 10), (c.shown + std::string(10, ' ')).substr(0, 10))
        << '"' << c.text << "\" width " << c.width;
    EXPECT_EQ(CursorColumn(), static_cast<int>(c.shown.size()) + 1);
  }
  // A single character is still written when the width is zero or negative.
  const std::vector<std::pair<int, std::string>> chars = {
      {4, "   X"}, {1, "X"}, {0, "X"}, {-5, "X"}};
  for (const auto& [width, shown] : chars) {
    UseBackend(&backend);
    WritePadded('X', width);
    EXPECT_EQ(Cells(1, 1, static_cast<int>(shown.size())), shown) << width;
    EXPECT_EQ(CursorColumn(), static_cast<int>(shown.size()) + 1) << width;
  }
  UseBackend(&backend);
  // The three results join without gaps: 3 + 4 + 13 characters fill the 20 cells read. The last
  // number does not fit in 32 bits.
  WriteNumber(-42);
  WriteNumberPadded(7, 4);
  WriteNumber(1234567890123LL);
  EXPECT_EQ(Cells(1, 1, 20), "-42   71234567890123");
}

TEST_F(ScreenRules, GenerationsTellWhichRowsChanged) {
  const ScreenModel& screen = CurrentScreen();
  // A remembered generation is the yardstick: a row whose own generation is greater has changed
  // since then. Moving the cursor raises the screen's generation but not that of row 3.
  const std::uint64_t before = screen.Generation();
  GoTo(1, 3);
  EXPECT_GT(screen.Generation(), before);  // the cursor moved
  EXPECT_LE(screen.RowGeneration(3), before);
  Write('x');
  EXPECT_GT(screen.RowGeneration(3), before);
  EXPECT_LE(screen.RowGeneration(2), before);
  EXPECT_LE(screen.RowGeneration(4), before);
  const std::uint64_t afterWrite = screen.Generation();
  // A fresh screen must count as a change in all 25 rows, even those that were blank before. The
  // reference taken at the start is still used here, so the test relies on the model object
  // staying the same.
  UseBackend(&backend);
  for (int y = 1; y <= 25; ++y) EXPECT_GT(screen.RowGeneration(y), afterWrite);
}

}  // namespace
}  // namespace platform::test
