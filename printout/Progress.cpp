#include "printout/Progress.h"

#include "platform/Console.h"
#include "printout/ProgramState.h"
#include "toolkit/Windows.h"

namespace printout {

void ShowProgress(const ProgressTexts& texts) {
  toolkit::DefineWindow(State().ProgressWindow, "RECORD COUNT", 15, 8,
                        static_cast<std::uint8_t>(texts.RightEdge), 16, 0, 14, 15, true);
  platform::GoTo(1, 2);
  platform::Write(texts.Title);
  platform::GoTo(1, 4);
  platform::Write(texts.Printing);
  platform::GoTo(1, 6);
  platform::Write(texts.Label);
  platform::WriteNumber(0);
}

void UpdateProgress(const ProgressTexts& texts, std::int32_t count) {
  platform::GoTo(texts.CountColumn, 6);
  platform::WriteNumber(count);
}

}  // namespace printout
