// A print job of labels: what the command line asked for, and each label
// made ready (its symbols made, its parts laid out) before anything is
// written, so that a label that cannot be made stops the job with nothing
// written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "labels/LabelLayout.h"
#include "labels/LabelText.h"
#include "labels/Sheets.h"
#include "labels/Symbol.h"

namespace labels {

enum class Symbols { kCode128, kQr, kBoth };

struct JobOptions {
  const Sheet* Stock = nullptr;
  Symbols Which = Symbols::kCode128;
  std::string UrlBase;  // "": a QR code holds the code itself
  int Skip = 0;         // labels of the first sheet already used
  double OffsetX = 0;   // mm, to the right: the printer's calibration
  double OffsetY = 0;   // mm, downwards
};

struct PreparedLabel {
  LabelText Text;
  std::optional<Symbol> Code128;
  std::optional<Symbol> Qr;
  LabelLayout Layout;
};

// The text lines of every label: the code, what it is, where it belongs.
constexpr int kTextLines = 1 + kWhatLines + 1;

// Makes the symbols of each label and lays it out for `device`. False with
// a message naming the record when one cannot be made.
bool Prepare(const std::vector<LabelText>& texts, const JobOptions& options, const Device& device,
             std::vector<PreparedLabel>& prepared, std::string& error);

// The text of line `line` (0 .. kTextLines - 1) of a label; "" for none.
const std::string& LineText(const LabelText& text, int line);

}  // namespace labels
