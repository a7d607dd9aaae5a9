// Labels in ZPL, the language of thermal label printers, for a roll of
// single labels: one ^XA .. ^XZ format per label. The printer draws the
// symbols itself (^BC Code 128, ^BQ QR code) from the data each field
// names, at 8 dots a millimetre (203 dots an inch, the common head).
// `lp -o raw FILE`, or the print command QEL_PRINTER names, sends the file
// to the printer unchanged.
#pragma once

#include <string>
#include <vector>

#include "labels/LabelJob.h"

namespace labels {

// A thermal head's bars are whole dots, two at least.
Device ZplDevice();

// The ZPL of the labels on options.Stock, a roll.
std::string Zpl(const JobOptions& options, const std::vector<PreparedLabel>& labels);

}  // namespace labels
