// A download of printed bytes as a PDF laid out as qel print lays them out
// (print/PdfPages.h), made as it is sent: the report PDFs and a record's
// page.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "serve/Pages.h"

namespace serve {

// Pieces of about this size go to the client as a download is made.
constexpr std::size_t kPieceBytes = 64 * 1024;

// Prints by handing the printer bytes to `printer` (reports/ReportRun.h).
using PrinterRun = std::function<void(const std::function<void(std::string_view)>& printer)>;

// The PDF of what `run` prints, named `download`.
Reply PrintedPdf(const std::string& download, PrinterRun run);

}  // namespace serve
