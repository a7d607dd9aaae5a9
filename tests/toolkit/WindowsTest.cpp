/*
 * Tests window geometry, colours and drawing cell by cell on a memory screen, and the centring
 * arithmetic on its own. DefineWindow sets the fields of a ScreenWindow, derives the inner area
 * from the frame rule and draws only on request; SelectWindow makes that inner area current, and
 * ClearWindowArea blanks the outer one and goes back to the full screen. The current window, the
 * cursor and the text attribute are shared console state, so the tests read them back after the
 * calls. An untouched cell has the attribute 0x07.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/toolkit/ToolkitFixture.h"
#include "toolkit/Windows.h"
#include "tests/support/CaseNames.h"

namespace toolkit::test {
namespace {

// Written as codes of their own rather than taken from toolkit/FrameGlyphs.h, so the expected
// frame does not change along with those constants.
constexpr char kTL = '\xC9', kTR = '\xBB', kBL = '\xC8', kBR = '\xBC', kH = '\xCD',
               kV = '\xBA';

// Foreground in the low four bits, background modulo 8 above it: Attr(14, 1) is 0x1E. The
// foreground is not masked and must be 0..15.
std::uint8_t Attr(int fg, int bg) { return static_cast<std::uint8_t>(fg | (bg & 7) << 4); }

class WindowsTest : public ToolkitTest {};

struct GeometryCase {
  const char* name;
  int x1, y1, x2, y2;
  int back, frame;
  int innerX1, innerY1, innerX2, innerY2;
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class WindowGeometry : public ToolkitTest,
                       public ::testing::WithParamInterface<GeometryCase> {};

// A frame takes two columns at each side and one row at the top. The bottom row is taken too, but
// only from four rows up: rows 5..8 give 6..7, and rows 5..7 also give 6..7. Equal frame and
// background colours mean no frame.
TEST_P(WindowGeometry, InnerAreaFollowsTheFrameRule) {
  const GeometryCase& c = GetParam();
  ScreenWindow window;
  DefineWindow(window, "T", c.x1, c.y1, c.x2, c.y2, 7, c.back, c.frame, false);
  EXPECT_EQ(window.X1, c.x1);
  EXPECT_EQ(window.Y1, c.y1);
  EXPECT_EQ(window.X2, c.x2);
  EXPECT_EQ(window.Y2, c.y2);
  EXPECT_EQ(window.InnerX1, c.innerX1);
  EXPECT_EQ(window.InnerY1, c.innerY1);
  EXPECT_EQ(window.InnerX2, c.innerX2);
  EXPECT_EQ(window.InnerY2, c.innerY2);
}

// The last case has colours 1 and 9, equal modulo 8 but still framed, so the raw numbers are what
// is compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowGeometry,
    ::testing::Values(
        GeometryCase{"ThreeRowsKeepBottomRow", 10, 5, 30, 7, 1, 15, 12, 6, 28, 7},
        GeometryCase{"FourRowsLoseBottomRow", 10, 5, 30, 8, 1, 15, 12, 6, 28, 7},
        GeometryCase{"TwoRows", 10, 5, 30, 6, 1, 15, 12, 6, 28, 6},
        GeometryCase{"FullWidth", 1, 1, 80, 24, 1, 15, 3, 2, 78, 23},
        GeometryCase{"NoFrameIsOuterArea", 4, 3, 60, 20, 2, 2, 4, 3, 60, 20},
        GeometryCase{"FrameColourTakenAsIsNotMod8", 4, 3, 60, 20, 1, 9, 6, 4, 58, 19}),
    test_support::NameOfCase());

TEST_F(WindowsTest, DefineWindowResetsEveryFieldAndDrawsOnlyWhenAsked) {
  ScreenWindow window;
  // Gives the fields different values first, with a frame, so that anything the second call failed
  // to reset would show.
  DefineWindow(window, "OLD", 2, 2, 40, 12, 1, 2, 3, false);
  DefineWindow(window, "NEW", 5, 6, 20, 10, 14, 4, 4, false);
  EXPECT_EQ(window.Title, "NEW");
  EXPECT_EQ(window.TextColor, 14);
  EXPECT_EQ(window.BackColor, 4);
  EXPECT_EQ(window.FrameColor, 4);
  EXPECT_EQ(window.InnerX1, 5);
  EXPECT_EQ(window.InnerY2, 10);
  EXPECT_EQ(backend.Attr(5, 6), 0x07) << "not drawn";

  // The title is cut to 255 characters.
  DefineWindow(window, std::string(300, 'x'), 5, 6, 20, 10, 14, 4, 4, true);
  EXPECT_EQ(window.Title.size(), 255u);
  EXPECT_EQ(backend.Attr(5, 6) >> 4, 4) << "drawn at once";
}

TEST_F(WindowsTest, FramedWindowGlyphsTitleAndAttributes) {
  ScreenWindow window;
  // Width 11: the block " AB " starts at CenterColumn(4, 10, 20) = 3.
  DefineWindow(window, "AB", 10, 5, 20, 9, 0, 1, 14, true);

  // The column counts from the window's left edge, so 3 is screen column 12. The block fills
  // 12..15, with one line character before it and four after it.
  const std::string top = {kTL, kH, ' ', 'A', 'B', ' ', kH, kH, kH, kH, kTR};
  const std::string bottom = std::string(1, kBL) + std::string(9, kH) + kBR;
  EXPECT_EQ(Cells(5, 10, 20), top);
  EXPECT_EQ(Cells(9, 10, 20), bottom);
  for (int row = 6; row <= 8; ++row) {
    EXPECT_EQ(Cells(row, 10, 20), kV + std::string(9, ' ') + kV) << "row " << row;
    EXPECT_EQ(backend.Attr(10, row), Attr(14, 1));
    EXPECT_EQ(backend.Attr(20, row), Attr(14, 1));
    // Only the background is checked, as the foreground of a blank cell cannot be seen.
    for (int x = 11; x <= 19; ++x) EXPECT_EQ(backend.Attr(x, row) >> 4, 1);
  }
  for (int x = 10; x <= 20; ++x) {
    const bool title = x >= 12 && x <= 15;
    EXPECT_EQ(backend.Attr(x, 5), title ? Attr(15, 1) : Attr(14, 1)) << "column " << x;
    EXPECT_EQ(backend.Attr(x, 9), Attr(14, 1)) << "column " << x;
  }
  // Nothing outside the outer rectangle.
  for (int row = 4; row <= 10; ++row) {
    EXPECT_EQ(backend.Char(9, row), ' ');
    EXPECT_EQ(backend.Attr(9, row), 0x07);
    EXPECT_EQ(backend.Attr(21, row), 0x07);
  }
  EXPECT_EQ(backend.Attr(15, 4), 0x07);
  EXPECT_EQ(backend.Attr(15, 10), 0x07);

  // Inner area current, cursor at its top-left, window colours.
  EXPECT_EQ(platform::WindowLeft(), 12);
  EXPECT_EQ(platform::WindowTop(), 6);
  EXPECT_EQ(platform::WindowRight(), 18);
  EXPECT_EQ(platform::WindowBottom(), 8);
  EXPECT_EQ(backend.CursorX(), 12);
  EXPECT_EQ(backend.CursorY(), 6);
  EXPECT_EQ(platform::TextAttribute(), Attr(0, 1));
}

TEST_F(WindowsTest, EmptyTitleShowsTwoWhiteBlanksAtTheCentre) {
  ScreenWindow window;
  DefineWindow(window, "", 1, 1, 80, 10, 7, 0, 3, true);
  // The window starts at column 1, so the result, 39, is also the screen column; the blanks stand
  // at 39 and 40.
  const int start = CenterColumn(2, 1, 80);
  for (int x = 2; x <= 79; ++x) {
    const bool blank = x == start || x == start + 1;
    // The unsigned type keeps 0xCD at 205; as a plain char it could be negative and never match.
    EXPECT_EQ(backend.Char(x, 1), blank ? ' ' : std::uint8_t{0xCD}) << "column " << x;
    EXPECT_EQ(backend.Attr(x, 1), blank ? Attr(15, 0) : Attr(3, 0)) << "column " << x;
  }
}

TEST_F(WindowsTest, TitleTooLongStartsAtTheCornerAndWraps) {
  ScreenWindow window;
  // Block of 14 in a width of 11: CenterColumn is 5 - 7 = -2.
  DefineWindow(window, "ABCDEFGHIJKL", 10, 5, 20, 9, 0, 1, 14, true);
  // The negative column is not used: the block starts on the corner, 11 of its 14 cells fill the
  // top row, and the last three run over the left border of the next row in the title colour.
  EXPECT_EQ(Cells(5, 10, 20), " ABCDEFGHIJ");
  EXPECT_EQ(Cells(6, 10, 12), "KL ");
  EXPECT_EQ(backend.Char(13, 6), ' ');
  EXPECT_EQ(backend.Char(20, 6), std::uint8_t{0xBA});
  EXPECT_EQ(backend.Attr(10, 6), Attr(15, 1));
}

TEST_F(WindowsTest, WindowWithoutFrameOnlyClearsInItsBackground) {
  ScreenWindow window;
  // Frame and background are both 2, so neither the frame nor the title appears.
  DefineWindow(window, "TITLE", 5, 5, 10, 8, 15, 2, 2, true);
  for (int row = 5; row <= 8; ++row) {
    EXPECT_EQ(Cells(row, 5, 10), std::string(6, ' '));
    for (int x = 5; x <= 10; ++x) EXPECT_EQ(backend.Attr(x, row) >> 4, 2);
  }
  EXPECT_EQ(backend.Attr(4, 5), 0x07);
  EXPECT_EQ(backend.Attr(11, 8), 0x07);
  EXPECT_EQ(backend.CursorX(), 5);
  EXPECT_EQ(backend.CursorY(), 5);
  EXPECT_EQ(platform::TextAttribute(), Attr(15, 2));
}

TEST_F(WindowsTest, SelectWindowMakesTheInnerAreaCurrent) {
  ScreenWindow window;
  DefineWindow(window, "W", 10, 5, 40, 12, 14, 1, 15, false);
  // A different attribute beforehand, with the window not drawn, leaves SelectWindow as the source
  // of the colours checked below.
  platform::SetTextAttribute(0x4F);
  SelectWindow(window);
  EXPECT_EQ(platform::WindowLeft(), 12);
  EXPECT_EQ(platform::WindowTop(), 6);
  EXPECT_EQ(platform::WindowRight(), 38);
  EXPECT_EQ(platform::WindowBottom(), 11);
  EXPECT_EQ(backend.CursorX(), 12);
  EXPECT_EQ(backend.CursorY(), 6);
  EXPECT_EQ(platform::TextAttribute(), Attr(14, 1));
}

TEST_F(WindowsTest, ClearWindowAreaBlanksFrameInStartupAttribute) {
  ScreenWindow window;
  DefineWindow(window, "GONE", 10, 5, 40, 12, 14, 1, 15, true);
  // Puts text in the inner area, so the clearing has contents as well as a frame to remove.
  platform::Write("text");
  ClearWindowArea(window);
  for (int row = 5; row <= 12; ++row) {
    EXPECT_EQ(Cells(row, 10, 40), std::string(31, ' ')) << "row " << row;
    // ASSERT stops at the first wrong cell instead of reporting up to 248 of them.
    for (int x = 10; x <= 40; ++x) ASSERT_EQ(backend.Attr(x, row), 0x07);
  }
  EXPECT_EQ(platform::WindowLeft(), 1);
  EXPECT_EQ(platform::WindowTop(), 1);
  EXPECT_EQ(platform::WindowRight(), 80);
  EXPECT_EQ(platform::WindowBottom(), 25);
  EXPECT_EQ(platform::TextAttribute(), 0x07);
}

TEST_F(WindowsTest, SetColorsTakesBackgroundModEight) {
  struct Case {
    int fg, bg;
    std::uint8_t attribute;
  };
  // Background 15 becomes 7 and gives 0x70; 14 becomes 6 and gives 0x6E.
  for (const Case& c : {Case{0, 15, 0x70}, Case{14, 14, 0x6E}, Case{15, 1, 0x1F},
                        Case{7, 0, 0x07}}) {
    SetColors(c.fg, c.bg);
    EXPECT_EQ(platform::TextAttribute(), c.attribute) << c.fg << " on " << c.bg;
  }
  ScreenWindow window;
  DefineWindow(window, "", 1, 1, 5, 5, 11, 5, 5, false);
  // The attribute is still 0x07 from the last case or at least not set by drawing; the window's 11
  // on 5 must give 0x5B.
  RestoreWindowColors(window);
  EXPECT_EQ(platform::TextAttribute(), Attr(11, 5));
}

// The cases fit half the width minus half the length, each halved on its own: 4 in 10..20 gives 5
// - 2 = 3, and 3 in 1..80 gives 40 - 1 = 39. With flooring, the width of -1 would give -1 instead
// of 0, and the length of -3 would give 42 instead of 41.
TEST(CenterColumn, TruncatingArithmetic) {
  struct Case {
    int length, left, right, expected;
  };
  for (const Case& c : {Case{22, 1, 80, 29}, Case{2, 1, 80, 39}, Case{3, 1, 80, 39},
                        Case{4, 10, 20, 3}, Case{14, 10, 20, -2}, Case{10, 10, 20, 0},
                        // Truncation toward zero, not flooring:
                        Case{0, 10, 8, 0}, Case{-3, 1, 80, 41}}) {
    EXPECT_EQ(CenterColumn(c.length, c.left, c.right), c.expected)
        << c.length << " in " << c.left << ".." << c.right;
  }
}

}  // namespace
}  // namespace toolkit::test
