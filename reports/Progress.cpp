#include "reports/Progress.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/Console.h"
#include "reports/ProgramState.h"
#include "toolkit/Windows.h"

namespace reports {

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

namespace {

// The digits on screen behind the count column since ShowProgress, so that a
// new count rewrites only the digits that differ from them (as a rule the
// last one).
struct ShownCount {
  char Digits[12];
  int Length = 0;  // 0: nothing written at the count column yet
  std::int32_t Count = 0;
};

ShownCount& Shown() {
  static ShownCount shown;
  return shown;
}

// The count after the shown one, as a pass goes: the last digit below 9 goes
// up and the 9s behind it become 0s. Returns the first digit that changed,
// or -1 when the count gets one digit more (all were 9s).
int StepShownCount(ShownCount& shown) {
  int at = shown.Length - 1;
  while (at >= 0 && shown.Digits[at] == '9') shown.Digits[at--] = '0';
  if (at < 0) return -1;
  ++shown.Digits[at];
  ++shown.Count;
  return at;
}

// A count as long as the one shown differs from it from some digit on; a
// longer one is written whole. Either way the cells from the count column on
// end up holding the new count, as if it had been written whole, and the
// cursor stands behind its last digit.
void WriteCount(ShownCount& shown, const ProgressTexts& texts, std::int32_t count) {
  int from = -1;
  if (shown.Length > 0 && shown.Count > 0 && count > 1 && count - 1 == shown.Count) {
    from = StepShownCount(shown);
  }
  if (from < 0) {
    char digits[12];
    const int length =
        static_cast<int>(std::to_chars(digits, digits + sizeof digits, count).ptr - digits);
    from = 0;
    if (length == shown.Length) {
      while (from < length && digits[from] == shown.Digits[from]) ++from;
    }
    std::memcpy(shown.Digits, digits, static_cast<std::size_t>(length));
    shown.Length = length;
    shown.Count = count;
  }
  if (from < shown.Length) {
    platform::WriteAt(texts.CountColumn + from, 6,
                      std::string_view(shown.Digits + from,
                                       static_cast<std::size_t>(shown.Length - from)));
  } else {
    platform::GoTo(texts.CountColumn + from, 6);
  }
}

}  // namespace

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
  // The first 0 is the label's, not a count: the first count written is
  // written whole.
  Shown().Length = 0;
  progress_detail::gTaken = {};
}

void progress_detail::WriteTakenCount() {
  const TakenCount& taken = gTaken;
  WriteCount(Shown(), *taken.Texts, taken.Count);
}

void ForgetProgressCount() {
  Shown() = ShownCount{};
  progress_detail::gTaken = {};
}

void ShowProgressCount() {
  const progress_detail::TakenCount& taken = progress_detail::gTaken;
  const ShownCount& shown = Shown();
  if (taken.Texts == nullptr || (shown.Length > 0 && taken.Count == shown.Count)) return;
  progress_detail::WriteTakenCount();
}

}  // namespace reports
