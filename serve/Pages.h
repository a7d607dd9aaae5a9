// The pages of qel serve, each made from the data set as it is on disk now
// (the files are opened afresh for every page; the search reads an image
// of them that it renews when a data file changed, the lists of all
// records keep their orders while it stays the same, TableOrders.h). Each
// is called on a thread with a kit state of its own (keyed/ReaderKit.h),
// and so is a reply's Stream. Arguments come validated (Routes.h); record
// text in them is code page 437. Every table of records is sorted and paged
// as its TableView says (TableLinks.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reports/ReportSelection.h"
#include "records/DatabaseLayout.h"
#include "serve/Groups.h"
#include "serve/SharedSearch.h"
#include "serve/Streamed.h"
#include "serve/TableLinks.h"

namespace serve {

struct Reply {
  int Status = 200;
  std::string ContentType = "text/html; charset=utf-8";
  std::string Body;
  std::string Download;  // a download's file name, else empty
  // A download the browser shows rather than saves (a record's PDF, to
  // print), under the name in Download.
  bool Inline = false;
  // A download too large to hold (a report's PDF or CSV): the body is
  // made by this as it is sent, Body left empty.
  BodyMaker Stream;
  // A redirect's target (the Location header), else empty.
  std::string Location;
};

// A page with a status and a short message.
Reply MessagePage(int status, const std::string& title, const std::string& text);

Reply StartPage();
// The records of both databases with `needle` in a field, case ignored (as
// qel search finds them, SharedSearch.h), every one of them: a page of
// kRowsPerPage at a time.
Reply SearchPage(const std::string& needle, const std::vector<SharedSearch::Found>& found, const TableView& view);

// The names of `grouping` with the records of each, in index order (or
// sorted by "name" or "records"), each linked to its listing report.
Reply ListPage(const records::DatabaseLayout& db, Grouping grouping, const SortOrder& sort);
// Every record of `db`, in code order unless sorted otherwise.
Reply AllRecordsPage(const records::DatabaseLayout& db, const TableView& view);
// Every form field under its form label, the links to the record's
// department and division, to the records before and after it in code
// order, to its page printed.
Reply RecordPage(const records::DatabaseLayout& db, std::int32_t slot);
// The record's page as its full-record report prints it, as a PDF.
Reply RecordPdf(const records::DatabaseLayout& db, std::int32_t slot);
// The record whose code is `code` (exact, case kept), as a redirect to its
// page: the address a label's QR code holds (qel labels --url).
Reply CodeRedirect(const records::DatabaseLayout& db, const std::string& code);

// The eight reports: the list, one report's records as HTML (in the
// report's order unless sorted), as CSV and as PDF (both streamed).
Reply ReportsPage();
Reply ReportPage(int report, const reports::ReportSelection& selection, const TableView& view);
Reply ReportCsv(int report, const reports::ReportSelection& selection);
Reply ReportPdf(int report, const reports::ReportSelection& selection);

// The database of report 1..8.
const records::DatabaseLayout& ReportDatabase(int report);
// The report that lists `db` by department (the next one lists it by division).
int DepartmentReport(const records::DatabaseLayout& db);
// True for the reports that need a name (2, 3, 6, 7) or a category (8).
bool ReportNeedsName(int report);
bool ReportNeedsCategory(int report);
// The query that selects what `selection` selects ("name=SALES"), encoded.
std::string SelectionQuery(int report, const reports::ReportSelection& selection);

// The site's icon, drawn here (an ICO of 16 by 16 pixels).
Reply Favicon();

}  // namespace serve
