/*
 * Drives EditField with keys queued on the test backend and compares the text, the last key, the
 * beeps and the screen cells. The keys have to be queued before the call, since EditField keeps
 * reading until a terminator or Ctrl-C. Finished edits are rows of kEditCases, all checked by one
 * parameterised test. States in the middle of an edit are reached with Ctrl-C, which leaves
 * EditField through platform::Halted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/ToolkitFixture.h"
#include "toolkit/CharSet.h"
#include "toolkit/FieldEditor.h"
#include "toolkit/Keys.h"
#include "tests/support/CaseNames.h"

namespace toolkit::test {
namespace {

constexpr int kColumn = 5;
constexpr int kRow = 3;

const CharSet kPrintable = CharRange(32, 126);
const CharSet kLetters = CharRange('A', 'Z') | CharRange('a', 'z');
// Letters are compared in upper case, so this Q also ends the edit when q is typed, and lastKey
// then holds Q.
const CharSet kEnterAndQ = CharsOf({kEnter, 'Q'});

// One edit and its expected outcome. The members with defaults stand last so that rows can stop
// early; a row that sets lastKey has to spell out beeps, allowed and terminators as well.
struct EditCase {
  const char* name;
  std::string initial;
  int maxLength;
  std::vector<Keys> keys;
  std::string expected;
  int beeps = 0;
  CharSet allowed = kPrintable;
  CharSet terminators = kEnterAndQ;
  std::uint8_t lastKey = kEnter;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name in its
// messages.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class FieldEditorTest : public ToolkitTest {
 protected:
  // Edits at (5, 3) between two marker cells that must survive.
  std::string Edit(const EditCase& c, std::uint8_t& lastKey) {
    // With a maximum of 10 the markers stand in columns 4 and 15 around the field's columns 5 to
    // 14. With a maximum of 0 they are neighbours, and any cell written would destroy one.
    platform::GoTo(kColumn - 1, kRow);
    platform::Write('|');
    platform::GoTo(kColumn + c.maxLength, kRow);
    platform::Write('|');
    for (const Keys& keys : c.keys) Push({keys});
    // EditField changes its text in place, so it works on a copy and the case stays as it was.
    std::string text = c.initial;
    EditField(text, static_cast<std::uint8_t>(c.maxLength), kColumn, kRow, c.allowed,
              c.terminators, lastKey);
    return text;
  }
};

class EditCases : public FieldEditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditCases, TextScreenAndCursorOnReturn) {
  const EditCase& c = GetParam();
  // Starts at a value that no case expects, so the check below proves that EditField set it.
  std::uint8_t lastKey = 0;
  const std::string text = Edit(c, lastKey);
  EXPECT_EQ(text, c.expected);
  EXPECT_EQ(lastKey, c.lastKey);
  EXPECT_EQ(Beeps(), c.beeps);
  EXPECT_EQ(backend.KeysLeft(), 0u) << "ended before its terminator";

  // The field shows the text and blanks; the cells around it are untouched.
  const std::string padding(c.maxLength - text.size(), ' ');
  EXPECT_EQ(Cells(kRow, kColumn - 1, kColumn + c.maxLength), "|" + text + padding + "|");
  // On return the cursor stands behind the text, not where the last edit was: after HomeThenType,
  // with xABC, it is in column 5 + 4 = 9.
  EXPECT_EQ(backend.CursorX(), kColumn + static_cast<int>(text.size()));
  EXPECT_EQ(backend.CursorY(), kRow);
}

// An allowed first key replaces the old text; any other first key, even a rejected one, ends that
// state, and later characters are inserted. In a full field an insertion pushes out the last
// character, ABCDE becoming AxBCD, but at the end of the text it beeps instead. Typing the 11
// characters of hello world into 5 places therefore keeps 5 and beeps 6 times.
const EditCase kEditCases[] = {
    {"FirstKeyReplaces", "ABC", 10, {"x\r"}, "x"},
    {"EndThenType", "ABC", 10, {Ext(Backend::kEnd), "x\r"}, "ABCx"},
    {"RightThenTypeInserts", "ABC", 10, {Ext(Backend::kRight), "x\r"}, "AxBC"},
    {"HomeThenType", "ABC", 10, {Ext(Backend::kEnd), Ext(Backend::kHome), "x\r"}, "xABC"},
    {"LeftThenType", "ABC", 10, {Ext(Backend::kEnd), Ext(Backend::kLeft), "x\r"}, "ABxC"},
    {"ControlMovesLikeArrows", "ABC", 10, {"\x04\x04\x13x\r"}, "AxBC"},
    {"CtrlFAndCtrlA", "ABC", 10, {"\x06y\x01x\r"}, "xABCy"},
    {"RightStopsAtTextEnd", "AB", 10, {Ext(Backend::kRight), Ext(Backend::kRight),
                                        Ext(Backend::kRight), "x\r"}, "ABx"},
    {"LeftStopsAtZero", "AB", 10, {Ext(Backend::kLeft), "x\r"}, "xAB"},
    {"FullFieldDropsLastCharacter", "ABCDE", 5, {Ext(Backend::kRight), "x\r"}, "AxBCD"},
    {"FullFieldAtEndBeeps", "ABCDE", 5, {Ext(Backend::kEnd), "x\r"}, "ABCDE", 1},
    {"TypingPastMaximumBeeps", "", 5, {"hello world\r"}, "hello", 6},
    {"MaximumZeroBeeps", "", 0, {"x\r"}, "", 1},
    {"BackspaceAtZeroDoesNothing", "ABC", 10, {"\b\r"}, "ABC"},
    {"BackspaceDeletesLeft", "ABC", 10, {Ext(Backend::kEnd), Ext(Backend::kLeft), "\b\r"}, "AC"},
    {"DelAtEndDoesNothing", "ABC", 10, {Ext(Backend::kEnd), Ext(Backend::kDel), "\r"}, "ABC"},
    {"DelDeletesUnderCursor", "ABC", 10, {Ext(Backend::kDel), "\r"}, "BC"},
    {"CtrlGDeletesUnderCursor", "ABC", 10, {Ext(Backend::kRight), "\x07\r"}, "AC"},
    {"CtrlYClearsToEnd", "ABCDEF", 10, {Ext(Backend::kRight), Ext(Backend::kRight), "\x19\r"},
     "AB"},
    {"CtrlYAtZeroClearsAll", "ABC", 10, {"\x19\r"}, ""},
    {"DeleteThenTypeInsertsAfterFlagCleared", "ABC", 10, {Ext(Backend::kDel), "x\r"}, "xBC"},
    {"UnhandledKeyClearsFirstKeystrokeFlag", "ABC", 10, {Ext(Backend::kUp), "x\r"}, "xABC"},
    {"RejectedFirstCharacterClearsFlag", "ABC", 10, {"1x\r"}, "xABC", 1, kLetters},
    {"Char127NeverInserted", "ABC", 10, {"\x7F" "x\r"}, "xABC", 0, CharRange(32, 127)},
    {"HighCodeNotInserted", "ABC", 10, {Keys::Code(0xE4), "x\r"}, "xABC", 0, CharRange(32, 255)},
    {"UpperTerminatorEnds", "ABC", 10, {"Q"}, "ABC", 0, kPrintable, kEnterAndQ, 'Q'},
    {"LowerLetterEndsAsUpper", "ABC", 10, {Ext(Backend::kEnd), "zq"}, "ABCz", 0, kPrintable,
     kEnterAndQ, 'Q'},
    {"ExtendedTerminator", "ABC", 10, {"x", Ext(Backend::kF2)}, "x", 0, kPrintable,
     CharsOf({kF2}), kF2},
    {"ArrowAsTerminatorDoesNotMove", "ABC", 10, {Ext(Backend::kRight)}, "ABC", 0, kPrintable,
     CharsOf({kRight}), kRight},
};

INSTANTIATE_TEST_SUITE_P(Table, EditCases, ::testing::ValuesIn(kEditCases),
                         test_support::NameOfCase());

TEST_F(FieldEditorTest, WritesInTheCurrentColours) {
  platform::SetTextAttribute(0x1E);
  std::uint8_t lastKey = 0;
  Edit({"", "AB", 6, {"xyz\r"}, "xyz"}, lastKey);
  // All 6 cells are checked although the text has only 3 characters, so the closing blanks have to
  // use the current colours too.
  for (int x = kColumn; x < kColumn + 6; ++x) EXPECT_EQ(backend.Attr(x, kRow), 0x1E) << x;
}

TEST_F(FieldEditorTest, ColumnAndRowAreWindowRelative) {
  // Window positions count from 1: column 2 in a window starting at 11 is screen column 12, and
  // row 3 from row 6 is screen row 8. Three characters later the cursor is at 15.
  platform::SetWindow(11, 6, 40, 10);
  std::string text = "OLD";
  std::uint8_t lastKey = 0;
  Push({"new\r"});
  EditField(text, 5, 2, 3, kPrintable, kEnterAndQ, lastKey);
  EXPECT_EQ(Cells(8, 12, 16), "new  ");
  EXPECT_EQ(backend.CursorX(), 15);
}

TEST_F(FieldEditorTest, BackspaceRedrawLeavesNoTail) {
  std::uint8_t lastKey = 0;
  // The edited text is shorter than the old one on screen at every step.
  Edit({"", "ABCDEFGH", 10, {Ext(Backend::kEnd), "\b\b\b", Ext(Backend::kHome),
                             Ext(Backend::kDel), "\r"}, "BCDE"}, lastKey);
  // Three backspaces leave ABCDE and the deletion at the start leaves BCDE, so 6 of the 10 cells
  // have to be blank again.
  EXPECT_EQ(Cells(kRow, kColumn, kColumn + 9), "BCDE      ");
}

// What each key leaves on screen while editing goes on, seen by ending the
// program (Ctrl-C) before the closing blanks are written.
TEST_F(FieldEditorTest, ScreenWhileEditing) {
  struct Case {
    const char* name;
    std::string initial;
    std::vector<Keys> keys;
    std::string field;  // the 8 cells of the field
  };
  const Case cases[] = {
      {"text written at start", "ABCDEFGH", {}, "ABCDEFGH"},
      {"first key blanks the field", "ABCDEF", {"x"}, "x       "},
      {"insert shifts the rest", "ABC", {Ext(Backend::kRight), "x"}, "AxBC...."},
      {"Del closes the gap", "ABCDEFGH", {Ext(Backend::kDel)}, "BCDEFGH "},
      {"Backspace closes the gap", "ABCDEFGH", {Ext(Backend::kEnd), "\b"}, "ABCDEFG "},
      {"Ctrl-Y blanks to the field end", "ABCDEFGH", {Ext(Backend::kRight), "\x19"}, "A       "},
      {"moving writes nothing", "ABC", {Ext(Backend::kEnd), Ext(Backend::kLeft)}, "ABC....."},
  };
  for (const Case& c : cases) {
    platform::GoTo(kColumn, kRow);
    // The dots show which cells EditField has written: one that survives was never touched, while
    // a blank was written on purpose. Thus AxBC.... means that the insertion redrew no further
    // than the text.
    platform::Write(std::string(8, '.'));
    for (const Keys& keys : c.keys) Push({keys});
    Push({Keys::Code(kCtrlC)});
    std::string text = c.initial;
    std::uint8_t lastKey = 0;
    // The exception leaves EditField before its normal ending, so the cells below show the state
    // after the last editing key.
    EXPECT_THROW(EditField(text, 8, kColumn, kRow, kPrintable, kEnterAndQ, lastKey),
                 platform::Halted)
        << c.name;
    EXPECT_EQ(Cells(kRow, kColumn, kColumn + 7), c.field) << c.name;
  }
}

TEST_F(FieldEditorTest, CtrlCEndsTheProgram) {
  std::string text = "ABC";
  std::uint8_t lastKey = 0;
  Push({"x", Keys::Code(kCtrlC)});
  // Ctrl-C ends the program although it is not among the terminators passed in.
  EXPECT_THROW(EditField(text, 10, 1, 1, kPrintable, kEnterAndQ, lastKey), platform::Halted);
  EXPECT_EQ(Cells(25, 1, 26), "Program terminated by user");
}

}  // namespace
}  // namespace toolkit::test
