// The printer control sequences chosen by the configured printer type.
//
//   TYPE  START (each time the main menu is shown)   RESET (before reports 1, 5 and at the end)
//      1  ESC 0F              (Epson condensed)      ESC 40      (initialise)
//      2  ESC * 0 ESC E 1 0 ESC [                    ESC * 2
//      3  ESC 0F              (Epson condensed)      ESC ! 00    (master select 0)
//      4  ESC & k 2 S         (PCL ~16.7 cpi)        ESC & k 0 S (10 cpi)
//  other  nothing                                    nothing
#pragma once

#include <cstdint>
#include <string>

namespace reports {

std::string StartSequence(std::int16_t printerType);
std::string ResetSequenceFor(std::int16_t printerType);

// True for the types 1 to 4 that have sequences.
bool HasSequences(std::int16_t printerType);

}  // namespace reports
