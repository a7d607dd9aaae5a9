/*
 * Draws printout's menu screens and reads what the user enters on them. Each text table sits
 * behind a small lookup function, so a screen and any other caller show the same wording. The
 * drawing functions position every piece of text themselves and leave the last colours set, so the
 * order of calls decides how later text looks. AskSelection and ReadMenuKey are the two places
 * that wait for the user, and both flush the printer queue first. A typed name is returned to the
 * caller and also kept in the shared program state.
 */
#include "reports/Screens.h"

#include <string>

#include "platform/Console.h"
#include "reports/PrinterOutput.h"
#include "reports/ReportSelection.h"
#include "records/UpperCase.h"
#include "toolkit/FrameGlyphs.h"
#include "toolkit/Keys.h"

namespace reports {
namespace {

using namespace toolkit::glyph;

constexpr char kBlank255 = static_cast<char>(255);

void WriteAt(int column, int row, const std::string& text) {
  platform::GoTo(column, row);
  platform::Write(text);
}

// The left piece stands in column 2 and the 67 fill characters take columns 3 to 69, so the right
// piece lands in column 70. These are the columns where DrawMenuFrame puts its vertical lines;
// changing the fill count moves the right corner off them.
void HorizontalRule(int row, char left, char fill, char right) {
  platform::GoTo(2, row);
  platform::Write(left);
  platform::Write(std::string(67, fill));
  platform::Write(right);
}

// Software chooses the database whose record count is shown; Department chooses the state field
// that keeps the answer.
struct SelectionTexts {
  const char* MenuLabel;
  const char* Title;
  int TitleColumn;
  const char* CountLabel;
  const char* Prompt;
  bool Software;
  bool Department;
};

// The enumerator's value is the row index, so the rows must stay in the order of SelectionScreen:
// kSoftwareDepartment is 2 and takes the third row. A new enumerator needs its row at the same
// position.
const SelectionTexts& TextsFor(SelectionScreen screen) {
  static const SelectionTexts kTexts[] = {
      {"     QEL PRINT MENU - ver ",
       "  PRINT HARDWARE INFORMATION BY SELECT DEPARTMENT", 10,
       "TOTAL HARDWARE RECORDS IN USE:  ", "ENTER THE DEPARTMENT NAME TO LIST",
       false, true},
      {"     QEL PRINT MENU - ver ", "  PRINT BY SELECT DIVISION", 20,
       "TOTAL HARDWARE RECORDS IN USE:  ", "ENTER THE DIVISION NAME TO LIST",
       false, false},
      {"     QEL PRINT MENU - ver ",
       "  PRINT SOFTWARE INFORMATION BY SELECT DEPARTMENT", 10,
       "TOTAL SOFTWARE RECORDS IN USE:  ", "ENTER THE DEPARTMENT NAME TO LIST",
       true, true},
      {"      QEL PRINT MENU - ver ", "PRINT SOFTWARE BY SELECT DIVISION", 20,
       "TOTAL SOFTWARE RECORDS IN USE:  ", "ENTER THE DIVISION NAME TO LIST",
       true, false},
  };
  return kTexts[static_cast<int>(screen)];
}

// As long as the longest department or division a record can hold (LengthString<15>); a longer
// name could never equal a field.
constexpr int kSelectionLength = 15;

}  // namespace

void DrawMenuWindow() {
  toolkit::DefineWindow(State().MenuWindow, "", 5, 3, 75, 23, 15, 1, 1, true);
}

// Row 5 is left out of the loop because the separator drawn afterwards brings its own junctions
// with the side lines.
void DrawMenuFrame() {
  HorizontalRule(1, kDoubleDownRight, kDoubleHorizontal, kDoubleDownLeft);
  for (int row = 2; row <= 20; ++row) {
    if (row == 5) continue;
    platform::GoTo(2, row);
    platform::Write(kDoubleVertical);
    platform::GoTo(70, row);
    platform::Write(kDoubleVertical);
  }
  HorizontalRule(5, kDoubleVerticalRight, kDoubleHorizontal, kDoubleVerticalLeft);
  HorizontalRule(21, kDoubleUpRight, kDoubleHorizontal, kDoubleUpLeft);
}

// Choices 1 to 9 go to rows 7 to 15. The prompt's colours are still set on return.
void ShowMainMenu() {
  WriteAt(10, 2, std::string("                   VERSION - ") + kVersion);
  for (int choice = 1; choice <= 9; ++choice) WriteAt(11, 6 + choice, MainMenuChoice(choice));
  toolkit::SetColors(15, 5);
  WriteAt(24, 17, " Enter Choice:   ");
}

// The choice must be 1 to 9, as the index is used unchecked; choice 1 reads element 0.
const char* MainMenuChoice(int choice) {
  static const char* const kChoices[] = {
      "1.  Print ALL QEL Hardware Information Only",
      "2.  Print QEL Hardware Information by Selected Dept",
      "3.  Print QEL Hardware Information by Selected Division",
      "4.  Print QEL Hardware Information for Dedicated Systems",
      "5.  Print ALL QEL Software Information ",
      "6.  Print Software Information by Selected Dept",
      "7.  Print Software Information by Selected Division",
      "8.  Print Software Information by Selected Category",
      "9.  Exit and Return to Main Menu",
  };
  return kChoices[choice - 1];
}

const char* SelectionScreenTitle(SelectionScreen screen) { return TextsFor(screen).Title; }
const char* SelectionScreenPrompt(SelectionScreen screen) { return TextsFor(screen).Prompt; }

// A text shorter than 15 characters is taken whole, and an empty one stays empty. Blanks are not
// trimmed, so " QUIT" typed with a leading blank does not equal "QUIT".
std::string SelectionName(std::string_view typed) {
  return records::UpperCase(std::string(typed.substr(0, kSelectionLength)));
}

std::string AskSelection(SelectionScreen screen) {
  const SelectionTexts& texts = TextsFor(screen);
  ProgramState& state = State();

  platform::ClearWindow();
  DrawMenuWindow();
  DrawMenuFrame();
  WriteAt(20, 2, std::string(texts.MenuLabel) + kVersion);
  WriteAt(texts.TitleColumn, 4, texts.Title);

  toolkit::SetColors(15, 5);
  WriteAt(20, 6, texts.CountLabel);
  platform::WriteNumber((texts.Software ? state.Software : state.Hardware).RecordsInUse());

  toolkit::SetColors(15, 1);
  platform::GoTo(2, 5);
  // The 68 blanks fill columns 3 to 70 and so wipe the right border too; that is why the border is
  // written again at column 70. Row 8 is built the same way, with its junction replacing the last
  // line character.
  platform::Write(kDoubleVertical);
  platform::Write(std::string(68, kBlank255));
  platform::GoTo(70, 5);
  platform::Write(kDoubleVertical);
  platform::GoTo(2, 8);
  platform::Write(kDoubleVerticalRight);
  platform::Write(std::string(68, kDoubleHorizontal));
  platform::GoTo(70, 8);
  platform::Write(kDoubleVerticalLeft);

  WriteAt(20, 10, texts.Prompt);
  WriteAt(20, 12, "             or");
  WriteAt(20, 14, " QUIT to Return to the Main Menu");
  WriteAt(20, 16, "  SELECTION: _______________");

  // Blanks in one colour for text and background wipe columns 32 to 50, and with them the
  // underscores of the line above, which begin at column 33. The input field is then drawn over
  // this strip, and the cursor goes to its first underscore.
  toolkit::SetColors(5, 5);
  WriteAt(32, 16, std::string(19, ' '));
  toolkit::SetColors(15, 5);
  WriteAt(32, 16, " _________________");

  platform::GoTo(33, 16);
  // Hands over what is still queued before the program waits for a line; otherwise the end of a
  // listing could stay unprinted until the user answers.
  FlushPrinter();
  std::string selection = SelectionName(platform::ReadLine());

  toolkit::SetColors(15, 1);
  // "QUIT" is stored here like any name, since only the caller tests for it.
  if (texts.Department) {
    state.DepartmentSelection = selection;
  } else {
    state.DivisionSelection = selection;
  }
  return selection;
}

void ShowCategoryMenu() {
  WriteAt(10, 3, kCategoryMenuTitle);
  toolkit::SetColors(15, 5);
  WriteAt(22, 4, std::string(23, ' '));
  WriteAt(25, 4, "RECORDS IN USE:  ");
  platform::WriteNumber(State().Software.RecordsInUse());

  toolkit::SetColors(15, 1);
  for (int item = 1; item <= 9; ++item) WriteAt(20, 6 + item, CategoryMenuItem(item));

  toolkit::SetColors(15, 5);
  // The 42 blanks cover columns 14 to 55, one more than the 41 characters of the prompt.
  // RunCategoryMenu puts the cursor on that last column.
  WriteAt(14, 17, std::string(42, ' '));
  WriteAt(14, 17, " ENTER NUMBER FOR CORRESPONDING PROGRAM: ");
}

const char* CategoryMenuItem(int item) {
  static const char* const kItems[] = {
      "1.  WORD PROCESSING PROGRAMS",
      "2.  DATA BASE PROGRAMS",
      "3.  GRAPHIC BASED PROGRAMS",
      "4.  IMAGING PROGRAMS",
      "5.  LANGUAGE PROGRAMS",
      "6.  SPREAD SHEET PROGRAMS",
      "7.  STATISTICAL PROGRAMS",
      "8.  OTHER CATEGORY OF PROGRAMS",
      "9.  EXIT AND RETURN TO MAIN PRINTOUT MENU",
  };
  return kItems[item - 1];
}

// Unlike the menu texts, a category outside 1 to 8 is allowed here and gives an empty name.
const char* CategoryNameFor(int category) {
  static const char* const kNames[] = {
      "WORD PROCESSING", "DBASE",        "GRAPHICS",    "IMAGING",
      "LANGUAGE",        "SPREAD SHEET", "STATISTICAL", "OTHER",
  };
  if (category < 1 || category > 8) return "";
  return kNames[category - 1];
}

// A key code of 0 announces a second code. It is read only if it is already waiting, so a lone 0
// does not block, and it is thrown away so that the next call does not take it for a menu choice.
char ReadMenuKey() {
  FlushPrinter();
  std::uint8_t key = platform::ReadKey();
  if (key == platform::kCtrlCKey) platform::EndOnCtrlC();
  if (key == 0) {
    // The second half of a function or cursor key selects nothing either.
    if (platform::KeyPressed()) platform::ReadKey();
    return 0;
  }
  return static_cast<char>(toolkit::UpperKey(key));
}

}  // namespace reports
