// The "RECORD COUNT" window that every report shows while it runs: three
// lines of text and the number of the slot being read.
#pragma once

#include <cstdint>

namespace reports {

struct ProgressTexts {
  const char* Title;      // at (1, 2)
  const char* Printing;   // at (1, 4)
  const char* Label;      // at (1, 6), followed directly by 0
  int CountColumn;        // where later counts are written on row 6
  int RightEdge;          // right column of the window (65 or 68)
};

// The texts of report 1..8.
const ProgressTexts& ReportProgress(int report);

void ShowProgress(const ProgressTexts& texts);

// Takes the running count of the slot being read. The count is written on
// screen every kCountsPerWrite counts and whenever ShowProgressCount is
// called; there it overwrites the previous one from the count column on
// (counts only grow, so no old digit is left behind), and only the digits
// that differ from the count shown since ShowProgress are written.
inline void UpdateProgress(const ProgressTexts& texts, std::int32_t count);

// Writes the count last taken when the screen does not show it yet: at the
// end of a pass, and before the program may wait or show something else
// during one (a piece handed to the printer, an error report), so that the
// screen then shows the slot being read.
void ShowProgressCount();
// Forgets the count (a fresh start for a new run).
void ForgetProgressCount();

// A pass reads millions of slots a second; the terminal draws its screen at
// most every few hundredths of a second, so writing every count would only
// cost time (the screen is offered to the terminal after every write).
constexpr std::int32_t kCountsPerWrite = 64;

namespace progress_detail {

// The count last taken and the texts of its window (none since ShowProgress:
// 0). Inline, as UpdateProgress: it runs for every slot of every pass.
struct TakenCount {
  std::int32_t Count = 0;
  const ProgressTexts* Texts = nullptr;
};
inline TakenCount gTaken;

void WriteTakenCount();

}  // namespace progress_detail

inline void UpdateProgress(const ProgressTexts& texts, std::int32_t count) {
  progress_detail::gTaken = {count, &texts};
  if (count % kCountsPerWrite == 0) progress_detail::WriteTakenCount();
}

}  // namespace reports
