/*
 * Writes both lines through FullScreenWindow, whichever window was current, and then restores its
 * colours; only ShowError goes on to select a window for its caller.
 */
#include "entry/ErrorLine.h"

#include "entry/ProgramState.h"
#include "keyed/Keyed.h"
#include "platform/Console.h"
#include "toolkit/Keys.h"
#include "toolkit/Utilities.h"

namespace entry {

void ShowStatusLine() {
  ProgramState& state = State();
  toolkit::SelectWindow(state.FullScreenWindow);
  platform::GoTo(3, 2);
  toolkit::SetColors(15, 4);
  platform::Write("Version ");
  platform::Write("2.12");
  platform::GoTo(64, 2);
  toolkit::SetColors(15, 4);
  std::int32_t count = keyed::UsedRecordCount(state.Db.Data());
  platform::Write(' ');
  platform::WriteNumberPadded(count, 5);
  platform::Write(" record");
  // Both endings take two columns, so going from 2 records to 1 leaves no stale s.
  platform::Write(count == 1 ? "  " : "s ");
  toolkit::RestoreWindowColors(state.FullScreenWindow);
}

void ShowError(toolkit::ScreenWindow& window, const std::string& message, bool beep) {
  ProgramState& state = State();
  // A 70-character message gives 8 + 70 + 1 = 79 characters, ending at column 79.
  std::string text = " Error: " + message + " ";
  if (text.size() > 255) text.resize(255);
  toolkit::SelectWindow(state.FullScreenWindow);
  platform::GoTo(1, 25);
  toolkit::SetColors(15, 4);
  platform::Write(text);
  if (beep) toolkit::Beep();
  platform::Write('\b');  // onto the text's last blank
  toolkit::ReadKeyCode();
  toolkit::RestoreWindowColors(state.FullScreenWindow);
  platform::GoTo(1, 25);
  // With inner columns 1 to 80 this blanks 80 - 1 = 79, sparing column 80.
  platform::WritePadded("", state.FullScreenWindow.InnerX2 - state.FullScreenWindow.InnerX1);
  toolkit::SelectWindow(window);
}

}  // namespace entry
