// The pages of qel serve, each made from the data set as it is on disk now
// (the files are opened afresh for every page; the search reads an image
// of them that it renews when a data file changed). Each is called on a
// thread with a kit state of its own (keyed/ReaderKit.h), and so is a
// reply's Stream. Arguments come validated (Routes.h); record text in them
// is code page 437.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reports/ReportSelection.h"
#include "records/DatabaseLayout.h"
#include "serve/SharedSearch.h"
#include "serve/Streamed.h"

namespace serve {

struct Reply {
  int Status = 200;
  std::string ContentType = "text/html; charset=utf-8";
  std::string Body;
  std::string Download;  // a download's file name, else empty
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
// qel search finds them, SharedSearch.h), at most kMostHits of them shown.
constexpr int kMostHits = 500;
Reply SearchPage(const std::string& needle, const std::vector<SharedSearch::Found>& found);

enum class Grouping { kDepartment, kDivision, kCategory };
// The names of `grouping` with the records of each, in index order, each
// linked to its listing report.
Reply ListPage(const records::DatabaseLayout& db, Grouping grouping);
// Every form field under its form label.
Reply RecordPage(const records::DatabaseLayout& db, std::int32_t slot);
// The record whose code is `code` (exact, case kept), as a redirect to its
// page: the address a label's QR code holds (qel labels --url).
Reply CodeRedirect(const records::DatabaseLayout& db, const std::string& code);

// The eight reports: the list, one report's records as HTML (a page of
// kRowsPerPage, `page` from 1), as CSV and as PDF (both streamed).
constexpr int kRowsPerPage = 500;
Reply ReportsPage();
Reply ReportPage(int report, const reports::ReportSelection& selection, int page);
Reply ReportCsv(int report, const reports::ReportSelection& selection);
Reply ReportPdf(int report, const reports::ReportSelection& selection);

// The database of report 1..8.
const records::DatabaseLayout& ReportDatabase(int report);
// The report that lists `db` by department (the next one lists it by division).
int DepartmentReport(const records::DatabaseLayout& db);
// True for the reports that need a name (2, 3, 6, 7) or a category (8).
bool ReportNeedsName(int report);
bool ReportNeedsCategory(int report);

}  // namespace serve
