/*
 * Draws printed pages into a PDF through cairo, which passes the document's bytes to WriteTo and
 * so to the caller's FILE. The constructor looks up a glyph index and UTF-8 text for the 256 codes
 * once, and Page then places those glyphs on its own column grid. Finish comes last: it closes the
 * document, reports a failed write and clears the handles that Page draws with.
 */
#include "print/PdfPages.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/Cp437.h"

namespace print {
namespace {

constexpr double kPageWidth = 612;   // points: 8.5 inches
constexpr double kPageHeight = 792;  // 11 inches
constexpr double kMargin = 18;       // a quarter inch each side
// 792 / 66 gives 12 points a line, so baselines run from 9.5 on row 0 to 65 * 12 + 9.5 = 789.5 on
// row 65.
constexpr double kLineHeight = kPageHeight / kLinesPerPage;
constexpr double kBaseline = 9.5;    // from the top of a line
constexpr double kGlyphHeight = 10;
constexpr double kNormalColumns = 80;
constexpr double kCondensedColumns = 132;

cairo_status_t WriteTo(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::FILE*>(closure);
  return std::fwrite(data, 1, length, out) == length ? CAIRO_STATUS_SUCCESS
                                                     : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

struct PdfPages::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  double glyphAdvance = 0.6;  // of the font at size 1, in ems
  // Per code page 437 code: its glyph index and its UTF-8 text.
  std::array<unsigned long, 256> glyph{};
  std::array<std::string, 256> utf8{};
  bool anyPage = false;
  // Kept from page to page, so that a page costs no allocation.
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string text;
};

PdfPages::PdfPages(std::FILE* out) : impl_(new Impl) {
  Impl& d = *impl_;
  d.surface = cairo_pdf_surface_create_for_stream(WriteTo, out, kPageWidth, kPageHeight);
  d.cr = cairo_create(d.surface);
  cairo_select_font_face(d.cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(d.cr, 1);
  cairo_text_extents_t extents;
  cairo_text_extents(d.cr, "M", &extents);
  // Without a positive advance the default of 0.6 stays, because Page divides by this value.
  if (extents.x_advance > 0) d.glyphAdvance = extents.x_advance;
  cairo_scaled_font_t* font = cairo_get_scaled_font(d.cr);
  for (int code = 0; code < 256; ++code) {
    platform::AppendUtf8(d.utf8[code], platform::Cp437Glyph(
                                                     static_cast<std::uint8_t>(code)));
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(font, 0, 0, d.utf8[code].c_str(), -1, &glyphs, &count,
                                         nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count > 0) {
      // A glyph index does not depend on the font size, so the one found at size 1 serves both
      // pitches. When the lookup fails it stays 0.
      d.glyph[code] = glyphs[0].index;
    }
    cairo_glyph_free(glyphs);
  }
}

PdfPages::~PdfPages() {
  // Finish leaves both handles null, so nothing is released twice. Without Finish, destroying the
  // surface still writes to the FILE, which must be open until then.
  if (impl_->cr != nullptr) cairo_destroy(impl_->cr);
  if (impl_->surface != nullptr) cairo_surface_destroy(impl_->surface);
  delete impl_;
}

void PdfPages::Page(const PrintedPage& page) {
  Impl& d = *impl_;
  const double usable = kPageWidth - 2 * kMargin;
  const double normal = usable / kNormalColumns;
  const double condensed = usable / kCondensedColumns;
  auto length = [](const std::string& cells) {
    const std::size_t end = cells.find_last_not_of(' ');
    return end == std::string::npos ? 0 : end + 1;
  };
  double widest = 0;
  for (const PrintedLine& line : page.lines) {
    widest = std::max(widest, length(line.cells) * (line.condensed ? condensed : normal));
  }
  // One factor serves the whole page, so its lines keep their relative widths: 100 normal columns
  // need 100 * 7.2 = 720 points, and 576 / 720 narrows the advances to 0.8.
  const double narrowing = widest > usable ? usable / widest : 1.0;
  cairo_set_source_rgb(d.cr, 0, 0, 0);
  for (std::size_t row = 0; row < page.lines.size(); ++row) {
    const PrintedLine& line = page.lines[row];
    const std::size_t n = length(line.cells);
    if (n == 0) continue;
    const double advance = (line.condensed ? condensed : normal) * narrowing;
    cairo_matrix_t matrix;
    // Only the width follows the pitch: 7.2 points over an advance of 0.6 em gives an x scale of
    // 12, while the height stays 10.
    cairo_matrix_init_scale(&matrix, advance / d.glyphAdvance, kGlyphHeight);
    cairo_set_font_matrix(d.cr, &matrix);
    const double y = row * kLineHeight + kBaseline;
    d.glyphs.clear();
    d.clusters.clear();
    d.text.clear();
    for (std::size_t column = 0; column < n; ++column) {
      const auto code = static_cast<unsigned char>(line.cells[column]);
      d.glyphs.push_back({d.glyph[code], kMargin + column * advance, y});
      d.text += d.utf8[code];
      // Ties the code's UTF-8 bytes to its one glyph. The clusters must cover the text and the
      // glyphs exactly, so the three buffers grow together.
      d.clusters.push_back({static_cast<int>(d.utf8[code].size()), 1});
    }
    cairo_show_text_glyphs(d.cr, d.text.data(), static_cast<int>(d.text.size()),
                           d.glyphs.data(), static_cast<int>(d.glyphs.size()),
                           d.clusters.data(), static_cast<int>(d.clusters.size()),
                           static_cast<cairo_text_cluster_flags_t>(0));
  }
  cairo_show_page(d.cr);
  d.anyPage = true;
}

bool PdfPages::Finish(std::string* error) {
  Impl& d = *impl_;
  if (!d.anyPage) cairo_show_page(d.cr);
  cairo_destroy(d.cr);
  d.cr = nullptr;
  // Finishing writes out what is left of the document, so the status is read after it and before
  // the surface is given up.
  cairo_surface_finish(d.surface);
  const cairo_status_t status = cairo_surface_status(d.surface);
  cairo_surface_destroy(d.surface);
  d.surface = nullptr;
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace print
