/*
 * Prints the software data file as one full page per record or as listings by department, division
 * or category. Each report hands RecordPass a local record buffer and an action; the action tests
 * the record just read and queues its page or line for the printer. The listings put ListingPages
 * around the pass, whose End flushes the queue, while the full report flushes for itself. The
 * category listing takes its heading from the shared program state, so the menu stores the name
 * there before starting it.
 */
#include "printout/SoftwareReports.h"

#include <string>

#include "platform/Console.h"
#include "printout/Columns.h"
#include "printout/Listing.h"
#include "printout/PrinterOutput.h"
#include "printout/Progress.h"
#include "printout/RecordPass.h"
#include "printout/Screens.h"
#include "software_db/SoftwareRecord.h"
#include "toolkit/Utilities.h"

namespace printout {
namespace {

using software::SoftwareRecord;

// The count must not be negative, because the cast would turn it into an enormous length.
std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// The blank is part of the mark: a stored "S" of length 1 does not match.
bool IsSoftwareMark(const SoftwareRecord& record) {
  std::string mark = record.RecordMark.str();
  return mark == "S " || mark == "s ";
}

// Changes the record in memory and nothing else; the next slot read replaces it.
template <int N>
void UpperCaseField(toolkit::LengthString<N>& field) {
  field.assign(toolkit::UpperCaseString(field.str()));
}

// The numbers are the column where UpdateProgress writes the count and the right edge of the
// window.
constexpr ProgressTexts kAllProgress = {
    "    QEL PRINT OUT OF ALL SOFTWARE INFORMATION", "              CURRENTLY PRINTING",
    "               RECORD NUMBER ", 31, 68};
constexpr ProgressTexts kDepartmentProgress = {
    "    QEL PRINTOUT OF SOFTWARE BY DEPARTMENT", "              CURRENTLY PRINTING",
    "               RECORD NUMBER ", 31, 68};
constexpr ProgressTexts kDivisionProgress = {
    "      QEL PRINTOUT OF SOFTWARE BY DIVISION", "              CURRENTLY PRINTING",
    "               RECORD NUMBER ", 31, 68};
constexpr ProgressTexts kCategoryProgress = {
    "     QEL PRINTOUT OF SOFTWARE BY CATAGORY", "              CURRENTLY PRINTING",
    "               RECORD NUMBER ", 31, 68};

// Builds 62 lines, 20 with text and 42 empty, whatever the record holds, then a form feed so that
// the next record starts on a new sheet. A line added here pushes everything below it down, the
// page number included, unless an empty line is taken out.
std::string SoftwarePage(const SoftwareRecord& r, std::int32_t pageNumber) {
  std::string page;
  page.reserve(2048);
  AppendEmptyLines(page, 2);
  AppendLine(page, Blanks(9) + "QEL SOFTWARE INFORMATION PRINTOUT");
  AppendEmptyLines(page, 2);
  AppendLine(page, std::string(79, '-'));
  AppendEmptyLines(page, 4);
  AppendLine(page, "           DATE  SOFTWARE / PRODUCT RECEIVED:   " +
                       Padded(r.DateReceived.str(), 6));
  AppendEmptyLines(page, 2);
  AppendLine(page, Blanks(25) + "DEPARTMENT INFORMATION");
  AppendEmptyLines(page, 2);
  AppendLine(page, "DEPARTMENT NAME: " + Padded(r.Dept.str(), 15) + Blanks(18) + "DIVISION: " +
                       Padded(r.Division.str(), 15));
  AppendEmptyLines(page, 1);
  AppendLine(page, "PURCHASE ORDER NUMBER: " + Padded(r.Jon.str(), 18) +
                       " DEPT SERIAL NUMBER: " + Padded(r.DeptSerNum.str(), 20));
  AppendEmptyLines(page, 3);
  AppendLine(page, Blanks(23) + "SOFTWARE INFORMATION ");
  AppendEmptyLines(page, 2);
  AppendLine(page, "SOFTWARE CATEGORY: " + Padded(r.Category.str(), 10) +
                       "          TOTAL COST: $ " + Padded(r.TotalCost.str(), 11));
  AppendEmptyLines(page, 1);
  AppendLine(page, "SOFTWARE TITLE: " + Padded(r.SoftwareTitle.str(), 25) + "VERSION NUMBER: " +
                       Padded(r.VersionNumber.str(), 10));
  AppendEmptyLines(page, 1);
  AppendLine(page, "PRIMARY USER: " + Padded(r.PrimaryUser.str(), 20));
  AppendEmptyLines(page, 3);
  AppendLine(page, Blanks(28) + "ADDITIONAL INFORMATION");
  AppendEmptyLines(page, 2);
  AppendLine(page, Blanks(26) + "REGISTRATION SUBMITTED: " + Padded(r.RegSubmitted.str(), 3));
  AppendEmptyLines(page, 2);
  AppendLine(page, "ASSIGNED CPU SERIAL NUMBER: " + Padded(r.CpuSerialNumber.str(), 15));
  AppendEmptyLines(page, 1);
  AppendLine(page, "          ASSIGNED CPU ASDP NUMBER: " + Padded(r.CpuAsdpNumber.str(), 10));
  AppendEmptyLines(page, 1);
  AppendLine(page, std::string("CURRENT LOCATION:      ") + "BUILDING NUMBER: " +
                       Padded(r.BuildingNumber.str(), 5) + "         ROOM: " +
                       Padded(r.RoomNumber.str(), 5));
  AppendEmptyLines(page, 2);
  AppendLine(page, "HARDWARE REQUIREMENTS: " + Padded(r.SysReqmts1.str(), 55));
  AppendLine(page, "    OR ADDITIONAL      " + Padded(r.SysReqmts2.str(), 55));
  AppendLine(page, "      COMMENTS         " + Padded(r.SysReqmts3.str(), 55));
  AppendEmptyLines(page, 6);
  AppendLine(page, Blanks(20) + "NO OTHER ADDITIONAL INFORMATION LISTED");
  AppendEmptyLines(page, 5);
  AppendLine(page, Blanks(34) + "PAGE " + std::to_string(pageNumber));
  page.push_back(kFormFeed);
  return page;
}

// Shared by the division and category headers. The department header spells out its own tail
// because it has one more column, ASDP NU., between cost and serial number.
constexpr const char* kListingColumnsTail = "      ROOM        COST         DEPT SERIAL NUMBER";

// The column titles follow the order in which DepartmentDetail prints the fields, so a column
// moved in one must be moved in the other.
std::string DepartmentHeader(const std::string& selection) {
  std::string block;
  AppendLine(block, Blanks(41) + selection + " DEPARTMENT SOFTWARE LISTING");
  AppendEmptyLines(block, 1);
  AppendLine(block, std::string("CATEGORY            TITLE              VERSION NUMBER      BLDG") +
                        "      ROOM        COST           ASDP NU.         DEPT SERIAL NUMBER");
  AppendLine(block, std::string(158, '-'));
  AppendEmptyLines(block, 1);
  return block;
}

// This block is four lines, one fewer than the other two, as no empty line separates the heading
// from the column titles.
std::string DivisionHeader(const std::string& selection) {
  std::string block;
  AppendLine(block, Blanks(38) + "SOFTWARE LISTING OF " + selection + " DIVISION SOFTWARE");
  AppendLine(block, std::string("DEPARTMENT          CATEGORY         TITLE                 "
                                "VERSION NUMBER      BLDG") +
                        kListingColumnsTail);
  AppendLine(block, std::string(158, '-'));
  AppendEmptyLines(block, 1);
  return block;
}

// The column titled QEL NUM is filled from AsdpNumber, the field that the department listing
// prints under ASDP NU.
std::string CategoryHeader(const std::string& name) {
  std::string block;
  AppendLine(block, Blanks(44) + "SOFTWARE LISTING OF " + name + " SOFTWARE");
  AppendEmptyLines(block, 1);
  AppendLine(block, std::string("DEPARTMENT          QEL NUM          TITLE                 "
                                "VERSION NUMBER      BLDG") +
                        kListingColumnsTail);
  AppendLine(block, std::string(158, '-'));
  AppendEmptyLines(block, 1);
  return block;
}

// Title, version, building and room: the middle columns of every listing.
std::string TitleColumns(const SoftwareRecord& r) {
  return Padded(r.SoftwareTitle.str(), 25, 2) + Padded(r.VersionNumber.str(), 20) +
         Padded(r.BuildingNumber.str(), 10, 2) + Padded(r.RoomNumber.str(), 10, 2);
}

std::string DepartmentDetail(const SoftwareRecord& r) {
  std::string line = Padded(r.Category.str(), 15, 2) + TitleColumns(r) + "  $ " +
                     Padded(r.TotalCost.str(), 12, 2) + Padded(r.AsdpNumber.str(), 20, 3) +
                     Padded(r.DeptSerNum.str(), 20, 2);
  line.append("\r\n");
  return line;
}

std::string DivisionDetail(const SoftwareRecord& r) {
  std::string line = Padded(r.Dept.str(), 19) + Padded(r.Category.str(), 15, 2) +
                     TitleColumns(r) + "$ " + Padded(r.TotalCost.str(), 12, 2) +
                     Padded(r.DeptSerNum.str(), 20, 2);
  line.append("\r\n");
  return line;
}

std::string CategoryDetail(const SoftwareRecord& r) {
  std::string line = Padded(r.Dept.str(), 19) + Padded(r.AsdpNumber.str(), 20, 3) +
                     TitleColumns(r) + "$ " + Padded(r.TotalCost.str(), 12, 2) +
                     Padded(r.DeptSerNum.str(), 20, 2);
  line.append("\r\n");
  return line;
}

// Reports 6 and 7. The department printed first on a division line is the
// field as stored: only the compared field is upper-cased in the buffer.
template <typename FieldOf>
void PrintSoftwareBySelection(Database& software, SelectionScreen screen,
                              const ProgressTexts& progress,
                              std::string (*header)(const std::string&),
                              std::string (*detail)(const SoftwareRecord&), FieldOf fieldOf) {
  SoftwareRecord record{};
  for (;;) {
    // Compared below exactly as returned, while the stored field is upper-cased first, so a name
    // with lower-case letters would match no record.
    std::string selection = AskSelection(screen);
    if (selection == "QUIT") return;
    // Made anew for each name, because the header block contains the name and is printed again
    // during the pass.
    ListingPages pages(header(selection));
    pages.Begin();
    ShowProgress(progress);
    RecordPass(software, progress, &record, [&] {
      auto& field = fieldOf(record);
      // Must come before the comparison: a stored "Sales" becomes "SALES" and then equals that
      // selection.
      UpperCaseField(field);
      if (field.str() == selection && IsSoftwareMark(record)) {
        SendToPrinter(detail(record));
      }
      // Counts records that were not printed too, so the header repeats by records read, not by
      // lines on paper. With 120 records in use and 3 matches, it prints at the start, after the
      // 59th and after the 118th.
      pages.Count();
    });
    pages.End();
  }
}

}  // namespace

// Reads optional leading blanks, one optional sign and then digits up to the end of the text.
// Anything else gives 0, which equals none of the menu's categories 1 to 8. So " +7" gives 7 and
// "-3" gives -3, but "7 " gives 0 because the trailing blank is not a digit.
int CategoryNumber(const std::string& code) {
  std::size_t i = 0;
  while (i < code.size() && code[i] == ' ') ++i;
  bool negative = false;
  if (i < code.size() && (code[i] == '+' || code[i] == '-')) {
    negative = code[i] == '-';
    ++i;
  }
  if (i == code.size()) return 0;
  int value = 0;
  for (; i < code.size(); ++i) {
    if (code[i] < '0' || code[i] > '9') return 0;
    // For "12" the value goes from 0 to 1 and then to 12.
    value = value * 10 + (code[i] - '0');
  }
  return negative ? -value : value;
}

void PrintAllSoftware(Database& software) {
  ProgramState& state = State();
  SendToPrinter(state.ResetSequence);
  platform::ClearWindow();
  // Numbering restarts with each run of the report and is raised before a page is built, so the
  // first page is 1. Records without the software mark use up no number.
  state.PageNumber = 0;
  ShowProgress(kAllProgress);
  SoftwareRecord record{};
  RecordPass(software, kAllProgress, &record, [&] {
    if (!IsSoftwareMark(record)) return;
    ++state.PageNumber;
    SendToPrinter(SoftwarePage(record, state.PageNumber));
  });
  // No ListingPages is used here, so the last pages, each already ending in a form feed, would
  // otherwise stay in the queue.
  FlushPrinter();
}

// The lambda returns a reference so that the upper-casing reaches the record buffer. It never
// shows on paper, since DepartmentDetail does not print Dept.
void PrintSoftwareByDepartment(Database& software) {
  PrintSoftwareBySelection(software, SelectionScreen::kSoftwareDepartment, kDepartmentProgress,
                           DepartmentHeader, DepartmentDetail,
                           [](SoftwareRecord& r) -> auto& { return r.Dept; });
}

// Division is likewise left out of its own detail line and appears only in the heading, as
// selected.
void PrintSoftwareByDivision(Database& software) {
  PrintSoftwareBySelection(software, SelectionScreen::kSoftwareDivision, kDivisionProgress,
                           DivisionHeader, DivisionDetail,
                           [](SoftwareRecord& r) -> auto& { return r.Division; });
}

// The heading comes from CategoryName and the filter from the number, so the caller must keep the
// two in step.
void PrintSoftwareByCategory(Database& software, int category) {
  ListingPages pages(CategoryHeader(State().CategoryName));
  pages.Begin();
  ShowProgress(kCategoryProgress);
  SoftwareRecord record{};
  RecordPass(software, kCategoryProgress, &record, [&] {
    // Leaves before Count, so records of other categories do not bring the next header closer,
    // unlike in the selection listings. A record of this category without the software mark still
    // counts.
    if (CategoryNumber(record.CategoryCode.str()) != category) return;
    if (IsSoftwareMark(record)) SendToPrinter(CategoryDetail(record));
    pages.Count();
  });
  pages.End();
}

// Draws the menu again after every key until '9'; keys outside '1' to '9' have no other effect.
void RunCategoryMenu(Database& software) {
  platform::ClearWindow();
  for (;;) {
    DrawMenuFrame();
    ShowCategoryMenu();
    platform::GoTo(55, 17);
    char key = ReadMenuKey();
    if (key == '9') return;
    if (key >= '1' && key <= '8') {
      // The digit's character code less that of '0' gives the number: '3' becomes 3.
      int category = key - '0';
      // Has to precede the listing, which builds its header block from this name before reading
      // any record.
      State().CategoryName = CategoryNameFor(category);
      PrintSoftwareByCategory(software, category);
      // The listing has put its progress window on the screen, so the menu's window is set up
      // again before the loop draws into it.
      DrawMenuWindow();
    }
  }
}

}  // namespace printout
