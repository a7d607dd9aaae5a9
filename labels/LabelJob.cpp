/*
 * Turns label texts into prepared labels: it makes the symbols the options ask for, then lays each
 * label out from their widths. The first text that fails ends the run with a false result and one
 * error sentence naming its record.
 */
#include "labels/LabelJob.h"

namespace labels {
namespace {

std::string Naming(const LabelText& text) {
  return "the " + text.Database->Word + " record \"" + text.Code + "\"";
}

}  // namespace

const std::string& LineText(const LabelText& text, int line) {
  static const std::string none;
  if (line == 0) return text.Code;
  if (line == kTextLines - 1) return text.Where;
  const auto what = static_cast<std::size_t>(line - 1);
  return what < text.What.size() ? text.What[what] : none;
}

bool Prepare(const std::vector<LabelText>& texts, const JobOptions& options, const Device& device,
             std::vector<PreparedLabel>& prepared, std::string& error) {
  // After a failure this holds the labels finished before the bad one, so callers must go by the
  // result.
  prepared.clear();
  prepared.reserve(texts.size());
  // Each test rules out only the other symbol, so a choice that is neither value makes both.
  const bool bars = options.Which != Symbols::kQr;
  const bool qr = options.Which != Symbols::kCode128;
  for (const LabelText& text : texts) {
    PreparedLabel label{.Text = text, .Code128 = {}, .Qr = {}, .Layout = {}};
    std::string reason;
    SymbolWidths widths;
    if (bars) {
      Symbol symbol;
      if (!MakeSymbol(SymbolKind::kCode128, text.Code, symbol, reason)) {
        error = Naming(text) + " cannot be a Code 128 barcode: " + reason;
        return false;
      }
      widths.Code128 = symbol.Modules;
      label.Code128 = std::move(symbol);
    }
    if (qr) {
      const std::string data =
          options.UrlBase.empty() ? text.Code : RecordUrl(options.UrlBase, *text.Database, text.Code);
      Symbol symbol;
      if (!MakeSymbol(SymbolKind::kQr, data, symbol, reason)) {
        error = Naming(text) + " cannot be a QR code: " + reason;
        return false;
      }
      widths.Qr = symbol.Modules;
      label.Qr = std::move(symbol);
    }
    if (!LayOut(options.Stock->LabelWidth, options.Stock->LabelHeight, widths, kTextLines, device, label.Layout,
                reason)) {
      error = "the label of " + Naming(text) + " does not fit the " + std::string(options.Stock->Name) +
              " label" + (qr && bars ? " with a QR code beside its barcode" : "") + ": " + reason +
              (qr && bars ? " (--barcode code128 or qr, or a larger label, would fit it)" : "");
      return false;
    }
    prepared.push_back(std::move(label));
  }
  return true;
}

}  // namespace labels
