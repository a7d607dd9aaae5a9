// Data sets for the qel labels tests, the real qel binary run on them, and
// what poppler's tools and zbarimg read back from the files it writes.
#pragma once

#include <string>
#include <vector>

#include "records/DatabaseLayout.h"
#include "tests/e2e/Harness.h"

namespace labels_test {

// The site name every data set here has.
inline constexpr const char* kSite = "LARKSPUR WORKS";

// A directory with QEL.CFG and both databases, one record per code (code
// page 437 bytes), the other fields made up from the code: department
// "DEPT-A" or "DEPT-B" by turns, and what the record is.
std::string MakeDataSet(const std::vector<std::string>& softwareCodes, const std::vector<std::string>& hardwareCodes);

// qel labels ARGS in `dir`.
e2e::RunResult Labels(const std::string& dir, std::vector<std::string> args);

// Standard output of a shell command (its standard error dropped).
std::string Shell(const std::string& command);

// What zbarimg reads on each page of `pdf` rendered at 300 dpi by
// pdftoppm: "CODE-128:..." and "QR-Code:..." lines, sorted, page by page.
std::vector<std::vector<std::string>> SymbolsOnPages(const std::string& pdf);

// A word of the PDF's text where pdftotext -bbox places it, in points from
// the page's top-left corner.
struct Word {
  int Page = 0;  // 0-based
  double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
  std::string Text;
};

struct PageSize {
  double Width = 0, Height = 0;  // points
};

struct PdfText {
  std::vector<PageSize> Pages;
  std::vector<Word> Words;
};

PdfText ReadPdfText(const std::string& pdf);

// The lines of `text`, without the line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace labels_test
