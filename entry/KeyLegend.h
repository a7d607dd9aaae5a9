// The key legend on rows 23 and 24, shown while a record is edited.
#pragma once

namespace entry {

// Writes legend n (1..5) at the cursor: code 2 switches to black on light
// grey, code 5 back to white on cyan; every other code is written as its
// code-page-437 glyph.
void WriteLegend(int n);

// Turns rows 23 and 24 cyan and writes legends 1-3 on row 23, 4-5 on row 24;
// FormWindow is current afterwards.
void ShowKeyLegend();

}  // namespace entry
