/*
 * Supplies the texts of the progress window and draws them. ShowProgress must come first in a
 * pass, since UpdateProgress rewrites nothing but the digits on row 6 of the window already set
 * up.
 */
#include "printout/Progress.h"

#include <charconv>

#include "platform/Console.h"
#include "printout/ProgramState.h"
#include "toolkit/Windows.h"

namespace printout {

// The report number must be 1 to 8; nothing checks it. The table is static, so the returned
// reference stays valid after the call.
const ProgressTexts& ReportProgress(int report) {
  // Report 1 has the narrower window and counts from column 29.
  static constexpr ProgressTexts kTexts[] = {
      {"    QEL COMPLETE HARDWARE RECORD PRINT OUT ", "              CURRENTLY PRINTING",
       "              RECORD NUMBER ", 29, 65},
      {"   QEL PRINT OUT OF HARDWARE BY DEPARTMENT", "             CURRENTLY PRINTING",
       "              RECORD NUMBER ", 31, 68},
      {"   QEL PRINT OUT OF HARDWARE BY DIVISION", "              CURRENTLY PRINTING",
       "               RECORD NUMBER ", 31, 68},
      {"      QEL PRINT OUT OF DEDICATED SYSTEMS", "              CURRENTLY PRINTING",
       "               RECORD NUMBER ", 31, 68},
      {"    QEL PRINT OUT OF ALL SOFTWARE INFORMATION", "              CURRENTLY PRINTING",
       "               RECORD NUMBER ", 31, 68},
      {"    QEL PRINTOUT OF SOFTWARE BY DEPARTMENT", "              CURRENTLY PRINTING",
       "               RECORD NUMBER ", 31, 68},
      {"      QEL PRINTOUT OF SOFTWARE BY DIVISION", "              CURRENTLY PRINTING",
       "               RECORD NUMBER ", 31, 68},
      {"     QEL PRINTOUT OF SOFTWARE BY CATAGORY", "              CURRENTLY PRINTING",
       "               RECORD NUMBER ", 31, 68},
  };
  return kTexts[report - 1];
}

void ShowProgress(const ProgressTexts& texts) {
  toolkit::DefineWindow(State().ProgressWindow, "RECORD COUNT", 15, 8,
                        static_cast<std::uint8_t>(texts.RightEdge), 16, 0, 14, 15, true);
  platform::GoTo(1, 2);
  platform::Write(texts.Title);
  platform::GoTo(1, 4);
  platform::Write(texts.Printing);
  platform::GoTo(1, 6);
  platform::Write(texts.Label);
  // Writes at the cursor left by the label. For report 1 the label fills 28 columns, so the 0
  // stands at column 29, where the first update overwrites it.
  platform::WriteNumber(0);
}

// Called for every slot of every pass: the digits are formed on the stack and
// written in one piece.
void UpdateProgress(const ProgressTexts& texts, std::int32_t count) {
  // The longest value, -2147483648, takes 11 characters. No terminator is written, so the length
  // comes from result.ptr. Old digits are not erased, which works because a pass only counts
  // upward.
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, count);
  platform::GoTo(texts.CountColumn, 6);
  platform::Write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

}  // namespace printout
