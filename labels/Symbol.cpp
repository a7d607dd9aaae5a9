#include "labels/Symbol.h"

#include <zint.h>

#include <memory>

namespace labels {
namespace {

// QR's middle level of error correction: a label can lose a corner to a
// scratch and still be read, and the symbol stays small.
constexpr int kQrErrorCorrectionM = 2;

struct ZintDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// The UTF-8 character of `text` starting at byte `at`, for a message.
std::string CharacterAt(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return std::string(text.substr(at, end - at));
}

bool ScannerTypesBack(std::string_view data, std::string& reason) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c < 0x20 || c > 0x7E) {
      reason = "it holds \"" + CharacterAt(data, i) +
               "\", which a scanner cannot type back (only ASCII letters, digits, blanks and signs)";
      return false;
    }
  }
  return true;
}

}  // namespace

int QuietModules(SymbolKind kind) { return kind == SymbolKind::kCode128 ? 10 : 4; }

const char* SymbolName(SymbolKind kind) { return kind == SymbolKind::kCode128 ? "Code 128 barcode" : "QR code"; }

bool MakeSymbol(SymbolKind kind, std::string_view data, Symbol& symbol, std::string& reason) {
  if (data.empty()) {
    reason = "it is empty";
    return false;
  }
  if (kind == SymbolKind::kCode128 && !ScannerTypesBack(data, reason)) return false;
  std::unique_ptr<zint_symbol, ZintDeleter> zint(ZBarcode_Create());
  if (!zint) {
    reason = "there was not enough memory";
    return false;
  }
  zint->symbology = kind == SymbolKind::kCode128 ? BARCODE_CODE128 : BARCODE_QRCODE;
  zint->input_mode = DATA_MODE;  // the bytes as they are: UTF-8 in a QR code
  zint->show_hrt = 0;            // the label prints the code as text of its own
  zint->output_options = BARCODE_NO_QUIET_ZONES;  // added below, the same way for both kinds
  if (kind == SymbolKind::kQr) zint->option_1 = kQrErrorCorrectionM;
  const int status = ZBarcode_Encode_and_Buffer_Vector(
      zint.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()), 0);
  if (status >= ZINT_ERROR || zint->vector == nullptr || zint->width <= 0) {
    reason = std::string("libzint refused it (") + zint->errtxt + ")";
    return false;
  }
  const zint_vector& vector = *zint->vector;
  const double unitsPerModule = vector.width / zint->width;
  const int quiet = QuietModules(kind);
  symbol = Symbol{.Kind = kind, .Data = std::string(data), .Modules = zint->width + 2 * quiet, .Rects = {}};
  for (const zint_vector_rect* rect = vector.rectangles; rect != nullptr; rect = rect->next) {
    DarkRect dark{.X = rect->x / unitsPerModule + quiet, .Y = 0, .Width = rect->width / unitsPerModule,
                  .Height = 1};
    if (kind == SymbolKind::kQr) {
      dark.Y = rect->y / unitsPerModule + quiet;
      dark.Height = rect->height / unitsPerModule;
    } else {
      dark.Y = rect->y / vector.height;
      dark.Height = rect->height / vector.height;
    }
    symbol.Rects.push_back(dark);
  }
  return true;
}

}  // namespace labels
