// The menu screens of printout: the frame inside the menu window, the main
// menu, the selection screen that asks for a department or division name, and
// the software category menu. Positions are relative to the menu window.
#pragma once

#include <cstdint>
#include <string>

#include "reports/ProgramState.h"

namespace reports {

constexpr const char* kVersion = "2.12";

// Defines and draws the menu window (blue, no frame), which clears it.
void DrawMenuWindow();

// The double-line box: header rows 2..4, separator on row 5, body rows 6..20.
void DrawMenuFrame();

// The nine choices and the " Enter Choice:   " prompt.
void ShowMainMenu();
// The text of choice 1..9 as the main menu shows it.
const char* MainMenuChoice(int choice);

// The selection screens of reports 2, 3, 6 and 7.
enum class SelectionScreen { kHardwareDepartment, kHardwareDivision,
                             kSoftwareDepartment, kSoftwareDivision };

// Shows the screen, reads a line (echoed in white on magenta), keeps its first
// 15 characters upper-cased in DepartmentSelection or DivisionSelection and
// returns that text. The caller stops when it is "QUIT".
std::string AskSelection(SelectionScreen screen);
// The screen's title and prompt as it shows them (blanks before them kept).
const char* SelectionScreenTitle(SelectionScreen screen);
const char* SelectionScreenPrompt(SelectionScreen screen);

// The category menu text (frame not included) with the software count.
void ShowCategoryMenu();
// Its title (a blank before it) and its item 1..9.
constexpr const char* kCategoryMenuTitle = " QEL SOFTWARE CATEGORY CODES";
const char* CategoryMenuItem(int item);

// The name printed in report 8's header for category 1..8.
const char* CategoryNameFor(int category);

// Reads one key without echo, upper-cased. A key that comes as two codes
// (function and cursor keys) is read whole and returned as 0.
char ReadMenuKey();

}  // namespace reports
