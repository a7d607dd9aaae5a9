/*
 * Prints the four software reports and decides which records belong to them. The page and line
 * layouts are put together at compile time from shared column groups, and a pass over the data
 * file fills them record by record. SoftwareReportSelects holds the selection rule; the listings
 * by department and division reach the same rule through SelectedBy. Reports can be started from
 * the menus, which ask for a name or category, or through PrintSoftwareReport, which gets the
 * selection ready made. The category listing takes its heading from the shared program state, so
 * CategoryName has to be set before it starts.
 */
#include "reports/SoftwareReports.h"

#include <array>
#include <string>

#include "platform/Console.h"
#include "reports/Columns.h"
#include "reports/FullRecordPages.h"
#include "reports/LineTable.h"
#include "reports/Listing.h"
#include "reports/PrinterOutput.h"
#include "reports/Progress.h"
#include "reports/Screens.h"
#include "reports/SelectionListing.h"
#include "records/SoftwareRecord.h"

namespace reports {
namespace {

using records::SoftwareRecord;
using P = Parts<SoftwareRecord>;
using Part = LinePart<SoftwareRecord>;

// Lines 1 to 61 of a report 5 page; the page number line follows. The JON
// field is printed under the label "PURCHASE ORDER NUMBER: ".
constexpr Part kPage[] = {
    P::Empty(2),
    P::Text("         QEL SOFTWARE INFORMATION PRINTOUT"), P::End(), P::Empty(2),
    P::Repeat('-', 79), P::End(), P::Empty(4),
    P::Text("           DATE  SOFTWARE / PRODUCT RECEIVED:   "),
    P::Field<&SoftwareRecord::DateReceived>(6), P::End(), P::Empty(2),
    P::Text("                         DEPARTMENT INFORMATION"), P::End(), P::Empty(2),
    P::Text("DEPARTMENT NAME: "), P::Field<&SoftwareRecord::Dept>(15),
    P::Text("                  DIVISION: "), P::Field<&SoftwareRecord::Division>(15), P::End(),
    P::Empty(1),
    P::Text("PURCHASE ORDER NUMBER: "), P::Field<&SoftwareRecord::Jon>(18),
    P::Text(" DEPT SERIAL NUMBER: "), P::Field<&SoftwareRecord::DeptSerNum>(20), P::End(),
    P::Empty(3),
    P::Text("                       SOFTWARE INFORMATION "), P::End(), P::Empty(2),
    P::Text("SOFTWARE CATEGORY: "), P::Field<&SoftwareRecord::Category>(10),
    P::Text("          TOTAL COST: $ "), P::Field<&SoftwareRecord::TotalCost>(11), P::End(),
    P::Empty(1),
    P::Text("SOFTWARE TITLE: "), P::Field<&SoftwareRecord::SoftwareTitle>(25),
    P::Text("VERSION NUMBER: "), P::Field<&SoftwareRecord::VersionNumber>(10), P::End(),
    P::Empty(1),
    P::Text("PRIMARY USER: "), P::Field<&SoftwareRecord::PrimaryUser>(20), P::End(),
    P::Empty(3),
    P::Text("                            ADDITIONAL INFORMATION"), P::End(), P::Empty(2),
    P::Text("                          REGISTRATION SUBMITTED: "),
    P::Field<&SoftwareRecord::RegSubmitted>(3),
    P::End(), P::Empty(2),
    P::Text("ASSIGNED CPU SERIAL NUMBER: "), P::Field<&SoftwareRecord::CpuSerialNumber>(15),
    P::End(), P::Empty(1),
    P::Text("          ASSIGNED CPU ASDP NUMBER: "),
    P::Field<&SoftwareRecord::CpuAsdpNumber>(10), P::End(), P::Empty(1),
    P::Text("CURRENT LOCATION:      "), P::Text("BUILDING NUMBER: "),
    P::Field<&SoftwareRecord::BuildingNumber>(5), P::Text("         ROOM: "),
    P::Field<&SoftwareRecord::RoomNumber>(5), P::End(), P::Empty(2),
    P::Text("HARDWARE REQUIREMENTS: "), P::Field<&SoftwareRecord::SysReqmts1>(55), P::End(),
    P::Text("    OR ADDITIONAL      "), P::Field<&SoftwareRecord::SysReqmts2>(55), P::End(),
    P::Text("      COMMENTS         "), P::Field<&SoftwareRecord::SysReqmts3>(55), P::End(),
    P::Empty(6),
    P::Text("                    NO OTHER ADDITIONAL INFORMATION LISTED"), P::End(), P::Empty(5),
};
// Each End closes one line and Empty(n) adds n, which is how the parts add up to 61. A line added
// to kPage has to be taken out of one of its Empty counts, or the page number line moves down.
constexpr auto kPageLines = LinesOf<kPage>();

// The column titles must be kept in step by hand with the field order and widths of
// kDepartmentDetail; nothing ties the two together. The same goes for the other two headers and
// their details.
constexpr HeaderBlock kDepartmentHeader = {
    "                                         ", " DEPARTMENT SOFTWARE LISTING", true,
    "CATEGORY            TITLE              VERSION NUMBER      BLDG"
    "      ROOM        COST           ASDP NU.         DEPT SERIAL NUMBER",
    158};
// The first two texts leave room for the selected name between them: "SOFTWARE LISTING OF", the
// division, "DIVISION SOFTWARE".
constexpr HeaderBlock kDivisionHeader = {
    "                                      SOFTWARE LISTING OF ", " DIVISION SOFTWARE", false,
    "DEPARTMENT          CATEGORY         TITLE                 VERSION NUMBER      BLDG"
    "      ROOM        COST         DEPT SERIAL NUMBER",
    158};
constexpr HeaderBlock kCategoryHeader = {
    "                                            SOFTWARE LISTING OF ", " SOFTWARE", true,
    "DEPARTMENT          QEL NUM          TITLE                 VERSION NUMBER      BLDG"
    "      ROOM        COST         DEPT SERIAL NUMBER",
    158};

// Title, version, building and room: the middle columns of every listing.
constexpr std::array kTitleToRoom = {
    P::Field<&SoftwareRecord::SoftwareTitle>(25, 2), P::Field<&SoftwareRecord::VersionNumber>(20),
    P::Field<&SoftwareRecord::BuildingNumber>(10, 2), P::Field<&SoftwareRecord::RoomNumber>(10, 2)};

// Cost and department serial number end the lines of reports 7 and 8.
constexpr std::array kCostToSerial = {
    P::Text("$ "), P::Field<&SoftwareRecord::TotalCost>(12, 2),
    P::Field<&SoftwareRecord::DeptSerNum>(20, 2), P::End()};

// The department has no column, since it is the same on every line and stands in the heading. The
// cost is spelled out here instead of using kCostToSerial because the ASDP number comes between it
// and the serial number.
constexpr auto kDepartmentDetail =
    Join(Join(std::array{P::Field<&SoftwareRecord::Category>(15, 2)}, kTitleToRoom),
         std::array{P::Text("  $ "), P::Field<&SoftwareRecord::TotalCost>(12, 2),
                    P::Field<&SoftwareRecord::AsdpNumber>(20, 3),
                    P::Field<&SoftwareRecord::DeptSerNum>(20, 2), P::End()});
constexpr auto kDivisionDetail = Join(
    Join(std::array{P::Field<&SoftwareRecord::Dept>(19),
                    P::Field<&SoftwareRecord::Category>(15, 2)},
         kTitleToRoom),
    kCostToSerial);
// The column titled "QEL NUM" is filled from AsdpNumber.
constexpr auto kCategoryDetail =
    Join(Join(std::array{P::Field<&SoftwareRecord::Dept>(19),
                         P::Field<&SoftwareRecord::AsdpNumber>(20, 3)},
              kTitleToRoom),
         kCostToSerial);

// The details are passed as template arguments, so they must remain compile-time constants at
// namespace scope.
constexpr auto kDepartmentLine = LinesOf<kDepartmentDetail>();
constexpr auto kDivisionLine = LinesOf<kDivisionDetail>();
constexpr auto kCategoryLine = LinesOf<kCategoryDetail>();

// Both the menu path and PrintSoftwareReport print from this one description, and
// SoftwareReportSelects judges by it, so a change here reaches all three. The 6 picks the progress
// texts and must match the report.
constexpr SelectionListing<SoftwareRecord> kByDepartment = {
    SelectionScreen::kSoftwareDepartment, 6, kDepartmentHeader,
    &SoftwareRecord::Dept, 'S', kDepartmentLine};
// The department printed first on a division line is the field as stored.
constexpr SelectionListing<SoftwareRecord> kByDivision = {
    SelectionScreen::kSoftwareDivision, 7, kDivisionHeader,
    &SoftwareRecord::Division, 'S', kDivisionLine};

}  // namespace

// For example, "  -3" skips two blanks, notes the sign and gives -3, and "12" builds 1, then 1 *
// 10 + 2 = 12. Text that is not a number gives 0, which matches none of the categories 1 to 8.
int CategoryNumber(std::string_view code) {
  std::size_t i = 0;
  while (i < code.size() && code[i] == ' ') ++i;
  bool negative = false;
  if (i < code.size() && (code[i] == '+' || code[i] == '-')) {
    negative = code[i] == '-';
    ++i;
  }
  // Nothing is left to read: the code was empty, all blanks or only a sign.
  if (i == code.size()) return 0;
  int value = 0;
  for (; i < code.size(); ++i) {
    // One wrong character discards the digits already read. That includes a trailing blank, so "3
    // " is 0 and not 3.
    if (code[i] < '0' || code[i] > '9') return 0;
    value = value * 10 + (code[i] - '0');
  }
  return negative ? -value : value;
}

// The difference between kCounted and kLeftOut matters to the listings, whose page rule also
// counts records that do not print. Reports 6 and 7 count every record in use, report 8 only those
// of its category. Report 5 gives each record its own page, so it has no use for kCounted and
// ignores the selection.
Listed SoftwareReportSelects(int report, const SoftwareRecord& record, const ReportSelection& selection) {
  switch (report) {
    case 5: return MarkIs(record.RecordMark, 'S') ? Listed::kPrinted : Listed::kLeftOut;
    case 6: return SelectedBy(kByDepartment, record, selection.Name);
    case 7: return SelectedBy(kByDivision, record, selection.Name);
    case 8:
      // Only records of the category count; of those, only the software marks print.
      if (CategoryNumber(FieldText(record.CategoryCode)) != selection.Category) return Listed::kLeftOut;
      return MarkIs(record.RecordMark, 'S') ? Listed::kPrinted : Listed::kCounted;
    default: return Listed::kLeftOut;
  }
}

void PrintAllSoftware(Database& software) {
  ProgramState& state = State();
  SendToPrinter(state.ResetSequence);
  platform::ClearWindow();
  // PageNumber lives in the shared program state; without this the numbering would start from
  // whatever the previous printout left there.
  state.PageNumber = 0;
  ShowProgress(ReportProgress(5));
  PrintPages<SoftwareRecord>(software, ReportProgress(5), kPageLines, [](const SoftwareRecord& record) {
    return SoftwareReportSelects(5, record, {}) == Listed::kPrinted;
  });
}

void PrintSoftwareByDepartment(Database& software) { PrintBySelection(software, kByDepartment); }

void PrintSoftwareByDivision(Database& software) { PrintBySelection(software, kByDivision); }

// The heading comes from CategoryName while the records are chosen by `category`, so the caller
// must set both to the same category. The category must be 1 to 8: 0 would match the records whose
// code cannot be read as a number.
void PrintSoftwareByCategory(Database& software, int category) {
  ListingPages pages(HeaderText(kCategoryHeader, State().CategoryName));
  pages.Begin();
  ShowProgress(ReportProgress(8));
  // The name stays empty because report 8 compares only the category.
  const ReportSelection selection{{}, category};
  ListRecords<SoftwareRecord>(software, ReportProgress(8), pages, kCategoryLine,
                              [&selection](const SoftwareRecord& record) {
                                return SoftwareReportSelects(8, record, selection);
                              });
}

void PrintSoftwarePage(const SoftwareRecord& record) { PrintOneRecordPage(kPageLines, record); }

// Reports 6 and 7 print one listing here instead of asking again until "QUIT". The name must
// already have the form SelectionName gives it: the record's field is upper-cased for the
// comparison, so a name with small letters would match nothing. Other report numbers print
// nothing.
void PrintSoftwareReport(Database& software, int report, const ReportSelection& selection) {
  switch (report) {
    case 5: PrintAllSoftware(software); break;
    case 6: PrintSelected(software, kByDepartment, selection.Name); break;
    case 7: PrintSelected(software, kByDivision, selection.Name); break;
    case 8:
      // Must come before the listing, which builds its heading from this name.
      State().CategoryName = CategoryNameFor(selection.Category);
      PrintSoftwareByCategory(software, selection.Category);
      break;
    default: break;
  }
}

// Frame and menu are drawn again after every key, and a key without a meaning, including the 0 of
// a function key, just leads to the next round. ReadMenuKey flushes the printer, so the end of a
// listing is handed over before the menu waits again.
void RunCategoryMenu(Database& software) {
  platform::ClearWindow();
  for (;;) {
    DrawMenuFrame();
    ShowCategoryMenu();
    platform::GoTo(55, 17);
    char key = ReadMenuKey();
    if (key == '9') return;
    if (key >= '1' && key <= '8') {
      // The range test above makes this 1 to 8: '3' - '0' is 3.
      int category = key - '0';
      State().CategoryName = CategoryNameFor(category);
      PrintSoftwareByCategory(software, category);
      // The listing has put its progress window on the screen; redefining the menu window clears
      // it and makes positions relative to the menu again.
      DrawMenuWindow();
    }
  }
}

}  // namespace reports
