// Where the parts of one label go: the Code 128 barcode across the top of
// the label (or of its left part), the QR code at the right as tall as the
// label, and the lines of text under the barcode. The same layout serves the
// PDF and ZPL; only the finest bar a device prints well differs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace labels {

// Every length in millimetres, from the label's top-left corner.
struct Box {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
};

// What a device prints: the narrowest module a reader still resolves on it,
// and the step its module widths come in (0: any width, as on a PDF; a
// thermal printer's bars are whole dots).
struct Device {
  double MinModule = 0;
  double ModuleStep = 0;
};

// The symbols of a label, by their widths in modules (quiet zones
// included); 0 for a symbol the label does not carry.
struct SymbolWidths {
  int Code128 = 0;
  int Qr = 0;
};

struct LabelLayout {
  std::optional<Box> Code128;
  double Code128Module = 0;  // the module width the barcode is drawn with
  std::optional<Box> Qr;     // a square, its quiet zone included
  std::vector<Box> Lines;    // the text lines, top to bottom, each as tall as its glyphs may be
};

// The layout of a `width` x `height` label with `lines` text lines. False,
// with the reason, when the label is too small for its symbols: a barcode
// whose modules would come out narrower than the device resolves.
bool LayOut(double width, double height, const SymbolWidths& symbols, int lines, const Device& device,
            LabelLayout& layout, std::string& reason);

}  // namespace labels
