#include "labels/LabelLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace labels {
namespace {

// A sheet's labels are cut edge to edge, and a sheet slips in the printer
// by about a millimetre: nothing is printed closer to the edge than this.
constexpr double kMargin = 1.5;
constexpr double kGap = 1;            // between the barcode column and the QR code
constexpr double kLineShare = 0.13;   // of the label's height, for each text line
constexpr double kMinLine = 2.0;      // a 5.5-point line: the smallest kept readable
constexpr double kMaxLine = 4.5;      // a 13-point line
constexpr double kMinBars = 5;        // a shorter barcode is hard to aim a scanner at
constexpr double kMaxBars = 15;
constexpr double kMaxModule = 0.5;  // of either symbol: a wider one only takes room
constexpr double kQrShareWithBars = 0.4;  // of the usable width, at most, beside a barcode

std::string Millimetres(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f mm", mm);
  return text;
}

}  // namespace

bool LayOut(double width, double height, const SymbolWidths& symbols, int lines, const Device& device,
            LabelLayout& layout, std::string& reason) {
  layout = LabelLayout{};
  const double usableWidth = width - 2 * kMargin;
  const double usableHeight = height - 2 * kMargin;
  const double line = std::clamp(height * kLineShare, kMinLine, kMaxLine);
  double columnWidth = usableWidth;
  if (symbols.Qr > 0) {
    const double side = std::min({usableHeight, symbols.Code128 > 0 ? usableWidth * kQrShareWithBars : usableWidth / 2,
                                  symbols.Qr * kMaxModule});
    layout.Qr = Box{width - kMargin - side, kMargin, side, side};
    columnWidth = usableWidth - side - kGap;
  }
  double y = kMargin;
  if (symbols.Code128 > 0) {
    double module = std::min(columnWidth / symbols.Code128, kMaxModule);
    if (device.ModuleStep > 0) module = std::floor(module / device.ModuleStep + 1e-9) * device.ModuleStep;
    const double bars = std::min(usableHeight - lines * line, kMaxBars);
    if (module + 1e-9 < device.MinModule) {
      reason = "its barcode needs " + Millimetres(symbols.Code128 * device.MinModule) + " across and has " +
               Millimetres(columnWidth);
      return false;
    }
    if (bars < kMinBars) {
      reason = "its barcode needs " + Millimetres(kMinBars + lines * line) + " of height and has " +
               Millimetres(usableHeight);
      return false;
    }
    const double barsWidth = module * symbols.Code128;
    layout.Code128 = Box{kMargin + (columnWidth - barsWidth) / 2, y, barsWidth, bars};
    layout.Code128Module = module;
    y += bars;
  }
  for (int i = 0; i < lines; ++i) {
    layout.Lines.push_back(Box{kMargin, y, columnWidth, line});
    y += line;
  }
  return true;
}

}  // namespace labels
