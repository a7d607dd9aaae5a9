// The eight reports: which records each prints is printout's own rule
// (reports/ReportSelection.h), read in printout's order (the data file's);
// the PDF is printout's printed bytes laid out as qel print lays them out.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "reports/Progress.h"
#include "reports/ReportRun.h"
#include "reports/Screens.h"
#include "platform/Cp437Text.h"
#include "database/ReadPass.h"
#include "tools/RecordText.h"
#include "records/HardwareRecord.h"
#include "records/SoftwareRecord.h"
#include "serve/Html.h"
#include "serve/PageParts.h"
#include "serve/Pages.h"
#include "serve/PrintedPdf.h"
#include "serve/SortedWindow.h"

namespace serve {

namespace {

// Reports 1 to 4 print the hardware records, 5 to 8 the software ones.
bool IsHardwareReport(int report) { return report <= 4; }

// A text of printout's screens without the blanks that placed it.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// The report's title as its progress window shows it while it prints.
std::string ReportTitle(int report) { return Trimmed(reports::ReportProgress(report).Title); }

std::string Title(int report, const reports::ReportSelection& selection) {
  std::string title = ReportTitle(report);
  if (ReportNeedsName(report)) title += " " + platform::Cp437ToUtf8(selection.Name);
  if (ReportNeedsCategory(report)) title += std::string(" ") + reports::CategoryNameFor(selection.Category);
  return title;
}

reports::SelectionScreen ScreenOf(int report) {
  switch (report) {
    case 2: return reports::SelectionScreen::kHardwareDepartment;
    case 3: return reports::SelectionScreen::kHardwareDivision;
    case 6: return reports::SelectionScreen::kSoftwareDepartment;
    default: return reports::SelectionScreen::kSoftwareDivision;
  }
}

// The page of a report that needs a name: the names the records hold, each
// a link, and the field to type one as the selection screen takes it.
Reply NameChoicePage(int report) {
  const std::string number = std::to_string(report);
  const reports::SelectionScreen screen = ScreenOf(report);
  const bool division = report == 3 || report == 7;
  const std::vector<Group> groups = GroupsOf(ReportDatabase(report), division ? Grouping::kDivision : Grouping::kDepartment);
  std::string choices, options;
  for (const Group& group : groups) {
    if (group.Name.empty()) continue;  // no report lists an empty name
    const std::string name = platform::Cp437ToUtf8(group.Name);
    choices += "<li><a href=\"/report/" + number + "?name=" + QueryValue(name) + "\">" + FieldHtml(group.Name) +
               "</a> <span class=\"count\">" + std::to_string(group.Count) + "</span></li>\n";
    options += "<option value=\"" + Escape(name) + "\">";
  }
  std::string body = "<form action=\"/report/" + number + "\" method=\"get\"><label>" +
                     Escape(Trimmed(reports::SelectionScreenPrompt(screen))) +
                     ": <input name=\"name\" maxlength=\"15\" required list=\"names\"></label> <button>Show</button>"
                     "<datalist id=\"names\">" + options + "</datalist></form>\n";
  if (!choices.empty()) body += "<ul class=\"choices\">\n" + choices + "</ul>\n";
  Reply reply;
  reply.Body = PageHtml(Trimmed(reports::SelectionScreenTitle(screen)), SiteHtml(), body);
  return reply;
}

// The page of report 8 without its category: the category menu.
Reply CategoryChoicePage() {
  std::string body = "<ul class=\"choices\">\n";
  for (int category = 1; category <= 8; ++category) {
    body += "<li><a href=\"/report/8?category=" + std::to_string(category) + "\">" +
            Escape(reports::CategoryMenuItem(category)) + "</a></li>\n";
  }
  Reply reply;
  reply.Body = PageHtml(Trimmed(reports::kCategoryMenuTitle), SiteHtml(), body + "</ul>\n");
  return reply;
}

}  // namespace

std::string SelectionQuery(int report, const reports::ReportSelection& selection) {
  if (ReportNeedsName(report)) return "name=" + QueryValue(platform::Cp437ToUtf8(selection.Name));
  if (ReportNeedsCategory(report)) return "category=" + std::to_string(selection.Category);
  return {};
}

namespace {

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
  std::string body = "<ul class=\"menu\">\n";
  for (int report = 1; report <= 8; ++report) {
    body += "<li><a href=\"/report/" + std::to_string(report) + "\">" + Escape(reports::MainMenuChoice(report)) +
            "</a></li>\n";
  }
  body += "</ul>\n";
  Reply reply;
  reply.Body = PageHtml("QEL PRINT MENU", SiteHtml(), body);
  return reply;
}

// Without its name or category a report page asks for it.
Reply ReportPage(int report, const reports::ReportSelection& selection, const TableView& view) {
  if (ReportNeedsName(report) && selection.Name.empty()) return NameChoicePage(report);
  if (ReportNeedsCategory(report) && selection.Category == 0) return CategoryChoicePage();
  const records::DatabaseLayout& db = ReportDatabase(report);
  const std::string number = std::to_string(report);
  const TableColumn* column = ColumnNamed(db, view.Sort.Word);
  // One pass counts the records and takes the page's: unsorted those of
  // its place in printout's order (the last page's when it is asked past
  // the end), sorted the keys of all to find them by. They are read again
  // by their numbers for the page.
  std::size_t printed = 0;
  std::vector<std::int32_t> pageSlots;
  SortedWindow window;
  std::string key;
  const std::int32_t counted = ForEachPrinted(report, selection, [&](std::int32_t slot, const std::uint8_t* record) {
    if (column != nullptr) {
      SortKey(*column, record, key);
      window.Add(key, slot);
    } else if (printed < static_cast<std::size_t>(view.Page) * kRowsPerPage) {
      if (printed % kRowsPerPage == 0) pageSlots.clear();
      pageSlots.push_back(slot);
    }
    ++printed;
  });
  const PageSpan span = SpanOf(printed, view.Page);
  if (column != nullptr) pageSlots = window.Rows(span.First, kRowsPerPage, view.Sort.Descending);
  std::string rows;
  database::ForEachRecordOf(db, pageSlots,
                            [&](std::int32_t slot, const std::uint8_t* record) { rows += SummaryRow(db, slot, record); },
                            database::RecordReads::kSettled);
  const std::string query = SelectionQuery(report, selection);
  const std::string q = query.empty() ? "" : "?" + query;
  std::string body = "<p class=\"noprint\"><a href=\"/report/" + number + ".pdf" + q + "\">PDF</a> <a href=\"/report/" +
                     number + ".csv" + q + "\">CSV</a></p>\n<p>Records printed: <span class=\"count\">" +
                     std::to_string(printed) + "</span> (of " + std::to_string(counted) + " counted)</p>\n";
  const std::string pager = PagerHtml(view, span, printed, view.Page);
  if (printed > 0) body += pager + RecordTable(db, view, rows);
  if (span.Pages > 1) body += pager;
  Reply reply;
  reply.Body = PageHtml(Title(report, selection), SiteHtml(), body);
  return reply;
}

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

Reply ReportPdf(int report, const reports::ReportSelection& selection) {
  return PrintedPdf(DownloadName(report, selection, "pdf"),
                    [report, selection](const std::function<void(std::string_view)>& printer) {
                      reports::RunReportTo(report, selection, printer);
                    });
}

}  // namespace serve
