/*
 * Writes prepared labels as ZPL, one ^XA to ^XZ format for each. The layout's millimetres are
 * turned into whole printer dots, and the printer draws the symbols itself from their data, so the
 * rectangles made for the PDF are not used. All field data passes through Escaped, which keeps a
 * record's text from being read as commands. The layout should have been made for ZplDevice, so
 * that the barcode's modules are already whole dots.
 */
#include "labels/ZplLabels.h"

#include <algorithm>
#include <cmath>

namespace labels {
namespace {

constexpr double kDotsPerMm = 8;
constexpr int kQrErrorCorrectionM = 'M';
constexpr double kGlyphShare = 0.75;  // of a line's height: the font's height
constexpr double kWidthPerHeight = 0.55;  // of font 0, a character's mean width to its height
constexpr int kSmallestFont = 12;         // dots: 1.5 mm

// Rounds to the nearest dot, and stops at 0 because a field's origin cannot be negative: a
// calibration offset to the left or upwards can move a part no further than the label's edge.
int Dots(double mm) { return std::max(0, static_cast<int>(std::lround(mm * kDotsPerMm))); }

// Field data after ^FH\: the bytes that would end the field or start a
// command (^ and ~), the escape itself, and every byte outside ASCII
// written as \hh.
std::string Escaped(const std::string& text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E || c == '^' || c == '~' || c == '\\') {
      out += '\\';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A Code 128 field's data: in ^BC, ">" starts an invocation code, and "><"
// stands for ">" itself.
std::string Code128Data(const std::string& code) {
  // Escaped leaves ">" as it is and its \hh codes hold none, so doubling can follow it: "A>B"
  // becomes "A><B".
  std::string out;
  for (char c : Escaped(code)) {
    out += c;
    if (c == '>') out += '<';
  }
  return out;
}

void AppendText(std::string& zpl, const Box& line, const std::string& text, double x0, double y0) {
  if (text.empty()) return;
  const int width = Dots(line.Width);
  int height = Dots(line.Height * kGlyphShare);
  const double wanted = static_cast<double>(text.size()) * kWidthPerHeight * height;
  if (wanted > width) height = std::max(kSmallestFont, static_cast<int>(height * width / wanted));
  zpl += "^FO" + std::to_string(Dots(x0 + line.X)) + "," + std::to_string(Dots(y0 + line.Y)) + "^A0N," +
         std::to_string(height) + "," + std::to_string(height) + "^FB" + std::to_string(width) +
         ",1,0,L,0^FH\\^FD" + Escaped(text) + "^FS\n";
}

}  // namespace

// Modules of at least 0.25 mm in steps of 0.125 mm. With LayOut's limit of 0.5 mm, a barcode's
// modules are 2, 3 or 4 dots wide.
Device ZplDevice() { return Device{.MinModule = 2 / kDotsPerMm, .ModuleStep = 1 / kDotsPerMm}; }

std::string Zpl(const JobOptions& options, const std::vector<PreparedLabel>& labels) {
  const Sheet& roll = *options.Stock;
  std::string zpl;
  for (const PreparedLabel& label : labels) {
    const LabelLayout& layout = label.Layout;
    const double x0 = options.OffsetX;
    const double y0 = options.OffsetY;
    // ^CI28 has the printer read field data as UTF-8, which the bytes escaped by ^FH rely on.
    zpl += "^XA\n^CI28\n^PW" + std::to_string(Dots(roll.LabelWidth)) + "\n^LL" +
           std::to_string(Dots(roll.LabelHeight)) + "\n";
    if (label.Code128 && layout.Code128) {
      const Box& box = *layout.Code128;
      // The box includes the quiet zones but ^BC draws only the bars, so the origin moves in by
      // ten modules: 20 dots when a module is 2.
      const int quiet = QuietModules(SymbolKind::kCode128);
      zpl += "^FO" + std::to_string(Dots(x0 + box.X + quiet * layout.Code128Module)) + "," +
             std::to_string(Dots(y0 + box.Y)) + "^BY" + std::to_string(Dots(layout.Code128Module)) + "^BCN," +
             std::to_string(Dots(box.Height)) + ",N,N,N^FH\\^FD" + Code128Data(label.Code128->Data) + "^FS\n";
    }
    if (label.Qr && layout.Qr) {
      const Box& box = *layout.Qr;
      const int quiet = QuietModules(SymbolKind::kQr);
      // Whole dots for each module, rounded down to stay within the box: 200 dots for 33 modules,
      // quiet zones included, give 6. The quiet zone is then measured with this rounded module.
      const int magnification = std::clamp(Dots(box.Width) / label.Qr->Modules, 1, 10);
      zpl += "^FO" + std::to_string(Dots(x0 + box.X) + quiet * magnification) + "," +
             std::to_string(Dots(y0 + box.Y) + quiet * magnification) + "^BQN,2," + std::to_string(magnification) +
             "^FH\\^FD" + static_cast<char>(kQrErrorCorrectionM) + "A," + Escaped(label.Qr->Data) + "^FS\n";
    }
    // A line without text writes nothing, but its box keeps its place.
    for (int line = 0; line < static_cast<int>(layout.Lines.size()); ++line) {
      AppendText(zpl, layout.Lines[static_cast<std::size_t>(line)], LineText(label.Text, line), x0, y0);
    }
    zpl += "^XZ\n";
  }
  return zpl;
}

}  // namespace labels
