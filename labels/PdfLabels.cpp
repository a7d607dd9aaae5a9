#include "labels/PdfLabels.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>

namespace labels {
namespace {

constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kGlyphShare = 0.75;     // of a line's height: the font size
constexpr double kBaselineShare = 0.78;  // of a line's height, from its top
constexpr double kSmallestFont = 1.4;    // mm: a 4-point font, the least still read
constexpr const char* kEllipsis = "\u2026";

cairo_status_t WriteTo(void* closure, const unsigned char* data, unsigned int length) {
  return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                  : CAIRO_STATUS_WRITE_ERROR;
}

double Advance(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

// Drops the last UTF-8 character.
void DropLastCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty()) text.pop_back();
}

// Draws `text` in `line`: as large as the line allows, smaller when it is
// too wide, and cut with an ellipsis when even the smallest font is.
void DrawLine(cairo_t* cr, const Box& line, std::string text, bool code) {
  if (text.empty()) return;
  cairo_select_font_face(cr, code ? "DejaVu Sans Mono" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         code ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  double size = line.Height * kGlyphShare;
  cairo_set_font_size(cr, size);
  const double advance = Advance(cr, text);
  if (advance > line.Width) {
    size = std::max(size * line.Width / advance, kSmallestFont);
    cairo_set_font_size(cr, size);
    if (Advance(cr, text) > line.Width) {
      while (!text.empty() && Advance(cr, text + kEllipsis) > line.Width) DropLastCharacter(text);
      text += kEllipsis;
    }
  }
  cairo_move_to(cr, line.X, line.Y + line.Height * kBaselineShare);
  cairo_show_text(cr, text.c_str());
}

// Fills the symbol's dark rectangles into `box`: a QR code's modules as
// squares, a barcode's bars as tall as the box.
void DrawSymbol(cairo_t* cr, const Symbol& symbol, const Box& box) {
  const double module = box.Width / symbol.Modules;
  const double yScale = symbol.Kind == SymbolKind::kQr ? module : box.Height;
  for (const DarkRect& rect : symbol.Rects) {
    cairo_rectangle(cr, box.X + rect.X * module, box.Y + rect.Y * yScale, rect.Width * module,
                    rect.Height * yScale);
  }
  cairo_fill(cr);
}

void DrawLabel(cairo_t* cr, const PreparedLabel& label) {
  const LabelLayout& layout = label.Layout;
  if (label.Code128 && layout.Code128) DrawSymbol(cr, *label.Code128, *layout.Code128);
  if (label.Qr && layout.Qr) DrawSymbol(cr, *label.Qr, *layout.Qr);
  for (int line = 0; line < static_cast<int>(layout.Lines.size()); ++line) {
    DrawLine(cr, layout.Lines[static_cast<std::size_t>(line)], LineText(label.Text, line), line == 0);
  }
}

}  // namespace

Device PdfDevice() { return Device{.MinModule = 2 * 25.4 / 300, .ModuleStep = 0}; }

bool WritePdf(std::FILE* out, const JobOptions& options, const std::vector<PreparedLabel>& labels,
              std::string& error) {
  const Sheet& sheet = *options.Stock;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(WriteTo, out, sheet.PageWidth * kPointsPerMm,
                                                                 sheet.PageHeight * kPointsPerMm);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  int place = options.Skip;
  for (const PreparedLabel& label : labels) {
    if (place == sheet.PerPage()) {
      cairo_show_page(cr);
      place = 0;
    }
    const Corner corner = LabelCorner(sheet, place++);
    cairo_identity_matrix(cr);
    cairo_scale(cr, kPointsPerMm, kPointsPerMm);
    cairo_translate(cr, corner.X + options.OffsetX, corner.Y + options.OffsetY);
    DrawLabel(cr, label);
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace labels
