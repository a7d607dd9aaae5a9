// The eight reports: which records each prints is printout's own rule
// (reports/ReportSelection.h), read in printout's order (the data file's);
// the PDF is printout's printed bytes laid out as qel print lays them out.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "reports/ReportRun.h"
#include "reports/Screens.h"
#include "platform/Cp437Text.h"
#include "print/PdfPages.h"
#include "print/PrinterStream.h"
#include "database/ReadPass.h"
#include "tools/RecordText.h"
#include "records/HardwareRecord.h"
#include "records/SoftwareRecord.h"
#include "serve/Html.h"
#include "serve/PageParts.h"
#include "serve/Pages.h"

namespace serve {

namespace {

// Reports 1 to 4 print the hardware records, 5 to 8 the software ones.
bool IsHardwareReport(int report) { return report <= 4; }

constexpr const char* kReportTitles[8] = {
    "Every hardware record, one page each", "Hardware by department", "Hardware by division",
    "Dedicated systems",                    "Every software record, one page each",
    "Software by department",               "Software by division",  "Software by category",
};

std::string Title(int report, const reports::ReportSelection& selection) {
  std::string title = "Report " + std::to_string(report) + ": " + kReportTitles[report - 1];
  if (ReportNeedsName(report)) title += " " + platform::Cp437ToUtf8(selection.Name);
  if (ReportNeedsCategory(report)) title += std::string(" ") + reports::CategoryNameFor(selection.Category);
  return title;
}

// The query that selects what `selection` selects, for links.
std::string SelectionQuery(int report, const reports::ReportSelection& selection) {
  if (ReportNeedsName(report)) return "name=" + QueryValue(platform::Cp437ToUtf8(selection.Name));
  if (ReportNeedsCategory(report)) return "category=" + std::to_string(selection.Category);
  return {};
}

// Calls `printed(slot, record)` for every record the report prints, in its
// order; returns the records it counts (those printed among them).
std::int32_t ForEachPrinted(int report, const reports::ReportSelection& selection,
                            const std::function<void(std::int32_t, const std::uint8_t*)>& printed) {
  const records::DatabaseLayout& db = ReportDatabase(report);
  const bool software = !IsHardwareReport(report);
  records::HardwareRecord hardware;
  records::SoftwareRecord software_record;
  void* buffer = software ? static_cast<void*>(&software_record) : static_cast<void*>(&hardware);
  std::int32_t counted = 0;
  database::ForEachRecord(db, database::RecordOrder::kDataFile, [&](std::int32_t slot, const std::uint8_t* record) {
    // The record as the report's own type, for the rule to look at; the
    // page shows the record as read.
    std::memcpy(buffer, record, static_cast<std::size_t>(db.RecordSize));
    const reports::Listed listed = software ? reports::SoftwareReportSelects(report, software_record, selection)
                                             : reports::HardwareReportSelects(report, hardware, selection);
    if (listed == reports::Listed::kLeftOut) return;
    ++counted;
    if (listed == reports::Listed::kPrinted) printed(slot, record);
  }, database::RecordReads::kSettled);
  return counted;
}

std::string DownloadName(int report, const reports::ReportSelection& selection, const char* extension) {
  std::string name = "report" + std::to_string(report);
  if (ReportNeedsCategory(report)) name += "-" + std::to_string(selection.Category);
  if (ReportNeedsName(report)) {
    name += "-";
    for (char c : selection.Name) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      name += plain ? c : '_';
    }
  }
  return name + "." + extension;
}

}  // namespace

const records::DatabaseLayout& ReportDatabase(int report) {
  return IsHardwareReport(report) ? records::HardwareLayout() : records::SoftwareLayout();
}

int DepartmentReport(const records::DatabaseLayout& db) {
  int report = 1;
  while (&ReportDatabase(report) != &db || !ReportNeedsName(report)) ++report;
  return report;
}

bool ReportNeedsName(int report) { return report == 2 || report == 3 || report == 6 || report == 7; }
bool ReportNeedsCategory(int report) { return report == 8; }

Reply ReportsPage() {
  std::string body = "<ol>\n";
  for (int report = 1; report <= 8; ++report) {
    body += "<li><a href=\"/report/" + std::to_string(report) + "\">" + Escape(kReportTitles[report - 1]) +
            "</a></li>\n";
  }
  body += "</ol>\n";
  Reply reply;
  reply.Body = PageHtml("Reports", SiteHtml(), body);
  return reply;
}

// Without its name or category a report page asks for it.
Reply ReportPage(int report, const reports::ReportSelection& selection, int page) {
  const std::string number = std::to_string(report);
  std::string body;
  if (ReportNeedsName(report) && selection.Name.empty()) {
    body = "<form action=\"/report/" + number + "\" method=\"get\"><label>" +
           (report == 2 || report == 6 ? "Department" : "Division") +
           ": <input name=\"name\" maxlength=\"15\" required></label> <button>Show</button></form>\n";
    Reply reply;
    reply.Body = PageHtml("Report " + number + ": " + kReportTitles[report - 1], SiteHtml(), body);
    return reply;
  }
  if (ReportNeedsCategory(report) && selection.Category == 0) {
    body = "<ol>\n";
    for (int category = 1; category <= 8; ++category) {
      body += "<li><a href=\"/report/8?category=" + std::to_string(category) + "\">" +
              Escape(reports::CategoryNameFor(category)) + "</a></li>\n";
    }
    Reply reply;
    reply.Body = PageHtml("Report 8: " + std::string(kReportTitles[7]), SiteHtml(), body + "</ol>\n");
    return reply;
  }
  const records::DatabaseLayout& db = ReportDatabase(report);
  const std::string query = SelectionQuery(report, selection);
  const std::int32_t first = static_cast<std::int32_t>(page - 1) * kRowsPerPage;
  std::int32_t printed = 0;
  std::string rows;
  const std::int32_t counted = ForEachPrinted(report, selection, [&](std::int32_t slot, const std::uint8_t* record) {
    if (printed >= first && printed < first + kRowsPerPage) rows += SummaryRow(db, slot, record);
    ++printed;
  });
  const std::string q = query.empty() ? "" : "?" + query;
  body = "<p class=\"noprint\"><a href=\"/report/" + number + ".pdf" + q + "\">PDF</a> <a href=\"/report/" +
         number + ".csv" + q + "\">CSV</a></p>\n<p>Records printed: <span class=\"count\">" +
         std::to_string(printed) + "</span> (of " + std::to_string(counted) + " counted)</p>\n";
  if (printed > 0) body += "<table>\n" + SummaryHeader(db) + rows + "</table>\n";
  const std::string more = "/report/" + number + "?" + (query.empty() ? "" : query + "&") + "page=";
  if (page > 1) body += "<a class=\"noprint\" href=\"" + more + std::to_string(page - 1) + "\">Previous</a> ";
  if (first + kRowsPerPage < printed) {
    body += "<a class=\"noprint\" href=\"" + more + std::to_string(page + 1) + "\">Next</a>";
  }
  Reply reply;
  reply.Body = PageHtml(Title(report, selection), SiteHtml(), body);
  return reply;
}

// Pieces of about this size go to the client as the report is made.
constexpr std::size_t kPieceBytes = 64 * 1024;

namespace {

// The maker stops when nobody reads any longer.
struct Abandoned {};

}  // namespace

Reply ReportCsv(int report, const reports::ReportSelection& selection) {
  Reply reply;
  reply.ContentType = "text/csv; charset=utf-8";
  reply.Download = DownloadName(report, selection, "csv");
  reply.Stream = [report, selection](const PieceWriter& write) {
    const records::DatabaseLayout& db = ReportDatabase(report);
    std::string piece = tools::CsvHeader(db);
    try {
      ForEachPrinted(report, selection, [&](std::int32_t, const std::uint8_t* record) {
        piece += tools::CsvLine(db, record);
        if (piece.size() < kPieceBytes) return;
        if (!write(piece)) throw Abandoned{};
        piece.clear();
      });
    } catch (const Abandoned&) {
      return false;
    }
    return write(piece);
  };
  return reply;
}

namespace {

// A FILE that hands what is written to it to a PieceWriter, for the PDF
// writer that writes to a FILE.
std::FILE* PieceFile(const PieceWriter& write) {
  cookie_io_functions_t io{};
  io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
    const auto& writer = *static_cast<const PieceWriter*>(cookie);
    return writer(std::string_view(data, size)) ? static_cast<ssize_t>(size) : -1;
  };
  std::FILE* file = fopencookie(const_cast<PieceWriter*>(&write), "w", io);
  if (file != nullptr) std::setvbuf(file, nullptr, _IOFBF, kPieceBytes);
  return file;
}

}  // namespace

Reply ReportPdf(int report, const reports::ReportSelection& selection) {
  Reply reply;
  reply.ContentType = "application/pdf";
  reply.Download = DownloadName(report, selection, "pdf");
  reply.Stream = [report, selection](const PieceWriter& write) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(PieceFile(write), &std::fclose);
    if (!file) return false;
    bool whole = false;
    {
      // The report program keeps its state (its program state, printer
      // queue and backend) once per process, and cairo's PDF writer reads
      // the time zone through libc's shared state: one PDF is made at a
      // time. No page waits for it: the pages read through the database
      // layer.
      static std::mutex pdfMaking;
      std::lock_guard<std::mutex> hold(pdfMaking);
      print::PdfPages pdf(file.get());
      print::PrinterStream stream(pdf);
      try {
        reports::RunReportTo(report, selection, [&](std::string_view bytes) {
          if (std::ferror(file.get())) throw Abandoned{};
          stream.Feed(bytes);
        });
      } catch (const Abandoned&) {
        return false;
      }
      stream.Finish();
      std::string error;  // the client sees the transfer cut short
      whole = pdf.Finish(&error);
    }
    return std::fflush(file.get()) == 0 && whole;
  };
  return reply;
}

}  // namespace serve
