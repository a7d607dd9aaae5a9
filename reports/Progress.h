// The "RECORD COUNT" window that every report shows while it runs: three
// lines of text and the number of the slot being read.
#pragma once

#include <cstdint>

namespace printout {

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

// Writes the running count from the count column on; each count overwrites the
// previous one (counts only grow, so no old digit is left behind). Only the
// digits that differ from the count shown since ShowProgress are written.
void UpdateProgress(const ProgressTexts& texts, std::int32_t count);

}  // namespace printout
