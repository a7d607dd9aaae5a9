// The status line on row 2 and the error line on row 25.
#pragma once

#include <cstddef>
#include <string>

#include "toolkit/Windows.h"

namespace entry {

// Rewrites "Version 2.12" at (3,2) and the count of records in use at (64,2),
// white on red, in FullScreenWindow.
void ShowStatusLine();

// The longest message ShowError shows whole.
constexpr std::size_t kErrorMessageWidth = 70;

// Shows " Error: <message> " on row 25 in white on red, beeps when asked,
// waits for one key, blanks columns 1..79 of the row and makes `window`
// current again. Column 80 of row 25 is never written.
void ShowError(toolkit::ScreenWindow& window, const std::string& message, bool beep);

}  // namespace entry
