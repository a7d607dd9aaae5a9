/*
 * Paints a framed window for a keyed-file failure, waits for one keystroke, then makes the whole
 * screen current again without erasing the window. Ctrl-C at the wait leaves through EndByUser, so
 * the closing steps are skipped.
 */
#include "toolkit/KeyedErrorWindow.h"

#include <cstdint>

#include "platform/Console.h"
#include "toolkit/Keys.h"
#include "toolkit/Utilities.h"
#include "toolkit/Windows.h"

namespace toolkit {

void ShowKeyedFileError(int code, const std::string& text, bool errorFileWritten) {
  Beep();
  ScreenWindow window;
  DefineWindow(window, "Keyed File Error", 5, 18, 75, 23, 15, 0, 15, true);
  platform::GoTo(2, 2);
  platform::Write(std::to_string(code) + text);
  const std::string where =
      errorFileWritten ? "See KEYFILE.ERR for more information" : "Could not create error file KEYFILE.ERR";
  // The 36-character text starts at 66 / 2 - 36 / 2 = column 15.
  platform::GoTo(CenterColumn(static_cast<std::int16_t>(where.size()), 1, 66), 4);
  platform::Write(where);

  // One key; an extended key's second byte belongs to it.
  const std::uint8_t key = platform::ReadKey();
  if (key == kCtrlC) EndByUser();
  if (key == 0) platform::ReadKey();

  platform::SetWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);
  platform::GoTo(1, 24);
  // Clearing the intensity bit turns white (15) into light grey (7).
  platform::SetTextAttribute(static_cast<std::uint8_t>(platform::TextAttribute() & ~0x08));
  platform::ClearToEndOfLine();
}

}  // namespace toolkit
