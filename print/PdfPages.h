// Printed pages as a PDF: US letter paper (8.5 x 11 inches), 66 lines of
// 12 points, DejaVu Sans Mono glyphs. A normal-pitch line has 80 columns
// across the 8 inches between the margins, a condensed one 132; a page with
// a longer line is narrowed as a whole so that its longest line fits.
#pragma once

#include <cstdio>
#include <string>

#include "print/PrinterStream.h"

namespace print {

class PdfPages final : public PageSink {
 public:
  // Writes to `out` (not closed).
  explicit PdfPages(std::FILE* out);
  ~PdfPages() override;
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;

  void Page(const PrintedPage& page) override;
  // Completes the document (a blank page when none was printed); false with
  // the reason when writing failed.
  bool Finish(std::string* error);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace print
