// The two symbols a label can carry, made by libzint: a Code 128 barcode of
// the record's code, which a handheld scanner types back, and a QR code
// (of the record's web address, or of the code), which a phone reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace labels {

enum class SymbolKind { kCode128, kQr };

// A dark rectangle, in modules from the symbol's top-left corner (its
// quiet zone included). A Code 128 bar's Y and Height are fractions of the
// bars' height instead: its bars are as tall as the label makes them.
struct DarkRect {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
};

struct Symbol {
  SymbolKind Kind = SymbolKind::kCode128;
  std::string Data;      // what a reader reads back
  int Modules = 0;       // across, both quiet zones included
  std::vector<DarkRect> Rects;
};

// The quiet zone each side, in modules, that a reader needs to find the
// symbol's edge.
int QuietModules(SymbolKind kind);

// Makes the symbol of `data` (UTF-8). False, with the reason as a phrase
// that completes "cannot be a ... because ...", when the symbol cannot hold
// it: Code 128 takes only what a scanner types back as it was printed
// (ASCII letters, digits, blanks and signs), and nothing empty.
bool MakeSymbol(SymbolKind kind, std::string_view data, Symbol& symbol, std::string& reason);

// "Code 128 barcode" or "QR code": the symbol in messages.
const char* SymbolName(SymbolKind kind);

}  // namespace labels
