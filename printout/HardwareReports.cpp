/*
 * Prints the hardware database as full pages, one per record, or as listings by department, by
 * division or of dedicated systems. A report shows its progress screen and runs RecordPass, whose
 * callback works on a single record buffer that the pass refills. The full print numbers its pages
 * from the shared program state and flushes the printer itself. The listings give a heading block
 * to ListingPages, call Begin before the pass and End after it, and send a row just for records
 * that match. The page, heading and row helpers return strings and print nothing.
 */
#include "printout/HardwareReports.h"

#include <string>

#include "hardware_db/HardwareRecord.h"
#include "platform/Console.h"
#include "printout/Columns.h"
#include "printout/Listing.h"
#include "printout/PrinterOutput.h"
#include "printout/Progress.h"
#include "printout/RecordPass.h"
#include "printout/Screens.h"
#include "toolkit/Utilities.h"

namespace printout {
namespace {

using hardware::HardwareRecord;

// The count must not be negative: the cast would make it huge and the string constructor would
// throw.
std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// The listings leave out records with another mark; PrintAllHardware does not ask, so it prints
// whatever the pass delivers.
bool IsHardwareMark(const HardwareRecord& record) {
  std::string mark = record.RecordMark.str();
  return mark == "H " || mark == "h ";
}

// Replaces a field by its upper-case form in the report's buffer only.
template <int N>
void UpperCaseField(toolkit::LengthString<N>& field) {
  field.assign(toolkit::UpperCaseString(field.str()));
}

// Each set of texts goes to both ShowProgress and RecordPass, so a report must pass the same set
// to the two calls.
constexpr ProgressTexts kAllProgress = {
    "    QEL COMPLETE HARDWARE RECORD PRINT OUT ", "              CURRENTLY PRINTING",
    "              RECORD NUMBER ", 29, 65};
constexpr ProgressTexts kDepartmentProgress = {
    "   QEL PRINT OUT OF HARDWARE BY DEPARTMENT", "             CURRENTLY PRINTING",
    "              RECORD NUMBER ", 31, 68};
constexpr ProgressTexts kDivisionProgress = {
    "   QEL PRINT OUT OF HARDWARE BY DIVISION", "              CURRENTLY PRINTING",
    "               RECORD NUMBER ", 31, 68};
constexpr ProgressTexts kDedicatedProgress = {
    "      QEL PRINT OUT OF DEDICATED SYSTEMS", "              CURRENTLY PRINTING",
    "               RECORD NUMBER ", 31, 68};

std::string HardwarePage(const HardwareRecord& r, std::int32_t pageNumber) {
  std::string page;
  page.reserve(2048);
  AppendLine(page, Blanks(24) + "QEL HARDWARE INFORMATION PRINTOUT");
  AppendEmptyLines(page, 2);
  AppendLine(page, std::string(79, '-'));
  AppendEmptyLines(page, 2);
  AppendLine(page, "          DEPARTMENT NAME: " + Padded(r.Dept.str(), 15) +
                       "          DIVISION: " + Padded(r.Division.str(), 15));
  AppendEmptyLines(page, 1);
  AppendLine(page, "          PLANT PROPERTY NUMBER: " + Padded(r.PlantPropertyNumber.str(), 20) +
                       "    JON: " + Padded(r.Jon.str(), 15));
  AppendEmptyLines(page, 2);
  AppendLine(page, "          ASDP NUMBER: " + Padded(r.AsdpNumber.str(), 15) + Blanks(50) +
                       "DEDICATED SYSTEM: " + r.DedicatedSystem.str());
  AppendEmptyLines(page, 1);
  AppendLine(page, "          NOMENCLATURE: " + Padded(r.Item.str(), 55));
  AppendEmptyLines(page, 1);
  AppendLine(page, "          MANUFACTURER: " + Padded(r.Manufacturer.str(), 20) +
                       "              MODEL: " + Padded(r.Model.str(), 15));
  AppendEmptyLines(page, 1);
  AppendLine(page, "          SERIAL NUMBER: " + Padded(r.SerialNumber.str(), 25) +
                       "       TOTAL COST: $ " + Padded(r.TotalCost.str(), 10));
  AppendEmptyLines(page, 2);
  AppendLine(page, "          PRIMARY USER: " + Padded(r.PrimaryUser.str(), 20));
  AppendEmptyLines(page, 2);
  AppendLine(page, "          DATE EQUIPMENT RECEIVED: " + Padded(r.DateReceived.str(), 6));
  AppendEmptyLines(page, 1);
  AppendLine(page, "          LIFE CYCLE MANAGEMENT DATE: " + Padded(r.LifeCycleDate.str(), 4));
  AppendEmptyLines(page, 1);
  AppendLine(page,
             "          UNDER A MAINTENANCE CONTRACT: " + Padded(r.MaintenanceContract.str(), 2));
  AppendEmptyLines(page, 3);
  AppendLine(page, "          REFERENCE QEL NUMBERS: -  ASDP1:  " + Padded(r.Asdp1.str(), 15));
  // 36 blanks equal the lead-in before "ASDP1:" on the line above, 10 blanks plus 26 characters,
  // so the two labels stand under each other.
  AppendLine(page, Blanks(36) + "ASDP2:  " + Padded(r.Asdp2.str(), 15));
  AppendEmptyLines(page, 3);
  AppendLine(page, std::string("          CURRENT LOCATION:  -  ") + "BUILDING NUMBER: " +
                       Padded(r.BuildingNumber.str(), 6) + "         ROOM: " +
                       Padded(r.RoomNumber.str(), 6));
  AppendEmptyLines(page, 2);
  AppendLine(page, Blanks(31) + "ADDITIONAL INFORMATION");
  AppendEmptyLines(page, 1);
  AppendLine(page, "          REMARKS: - " + Padded(r.Comments1.str(), 55));
  // The REMARKS lead-in is 10 blanks plus 11 characters, so 21 blanks put the second remark under
  // the first.
  AppendLine(page, Blanks(21) + Padded(r.Comments2.str(), 55));
  AppendLine(page, Blanks(22) + Padded(r.Comments3.str(), 55));
  AppendEmptyLines(page, 5);
  AppendLine(page, Blanks(33) + "NO OTHER REMARKS");
  AppendEmptyLines(page, 5);
  page.append(Blanks(34) + "PAGE " + std::to_string(pageNumber) + "\r\n");
  // Comes after the line end, so the page number line is complete before the sheet is ejected and
  // the next record begins on a new one.
  page.push_back(kFormFeed);
  return page;
}

// The last heading is DIV because the title already names the department and DepartmentDetail ends
// its rows with the division. A change to the column widths there or in LocationColumns needs the
// same change in this heading text.
std::string DepartmentHeader(const std::string& selection) {
  std::string block;
  AppendLine(block, Blanks(31) + "QEL PRINTOUT OF EQUIPMENT BELONGING TO THE " + " " + selection +
                        " DEPARTMENT ");
  AppendEmptyLines(block, 1);
  AppendLine(block,
             std::string(" Plant Property Number                  NOMENCLATURE                "
                         "                BLDG      ROOM") +
                 "        COST           DIV");
  AppendLine(block, std::string(140, '-'));
  AppendEmptyLines(block, 1);
  return block;
}

// The counterpart for divisions: the title names the division, so the last column is the
// department, as DivisionDetail prints it.
std::string DivisionHeader(const std::string& selection) {
  std::string block;
  AppendLine(block, Blanks(25) + "QEL PRINTOUT OF EQUIPMENT BELONGING TO THE  " + selection +
                        " DIVISION ");
  AppendLine(block,
             std::string(" Plant Property Number                  NOMENCLATURE                "
                         "                BLDG      ROOM") +
                 "        COST            DEPT");
  AppendLine(block, std::string(145, '-'));
  AppendEmptyLines(block, 1);
  return block;
}

// Needs no selection. The headings follow the order of DedicatedDetail, where the department comes
// first and the last column, QEL NU., holds AsdpNumber.
std::string DedicatedHeader() {
  std::string block;
  AppendLine(block, Blanks(47) + "DEDICATED SYSTEM LISTING");
  AppendEmptyLines(block, 1);
  AppendLine(block,
             std::string("DEPARTMENT      PLANT PROPERTY NUMBER                      ITEM       "
                         "                  ") +
                 "            BLDG      ROOM        QEL NU. ");
  AppendLine(block, std::string(158, '-'));
  AppendEmptyLines(block, 1);
  return block;
}

// The columns shared by the three listings: property number, item, building
// and room.
std::string LocationColumns(const HardwareRecord& r) {
  // The numbers are column width and least gap. By the column rule, a 20-character property number
  // in width 25 is followed by 5 blanks, and a 23-character one by the minimum of 4, which shifts
  // the rest of the row by 2.
  return Padded(r.PlantPropertyNumber.str(), 25, 4) + Padded(r.Item.str(), 60, 3) +
         Padded(r.BuildingNumber.str(), 10, 2) + Padded(r.RoomNumber.str(), 10, 2);
}

// Reports 2 and 3: ask for a name, list the matching records, ask again.
template <typename FieldOf>
void PrintHardwareBySelection(Database& hardware, SelectionScreen screen,
                              const ProgressTexts& progress,
                              std::string (*header)(const std::string&),
                              std::string (*detail)(const HardwareRecord&), FieldOf fieldOf) {
  HardwareRecord record{};
  for (;;) {
    std::string selection = AskSelection(screen);
    // QUIT is reserved as the way out, so a department or division of that name cannot be listed.
    if (selection == "QUIT") return;
    // Built anew for each answer, since the heading block contains the selected name.
    ListingPages pages(header(selection));
    pages.Begin();
    ShowProgress(progress);
    RecordPass(hardware, progress, &record, [&] {
      auto& field = fieldOf(record);
      UpperCaseField(field);
      // The selection is compared as it came from AskSelection, so it must be in upper case to
      // match: a stored "Supply" has become "SUPPLY" by now. The whole text must be equal; a mere
      // beginning does not match.
      if (field.str() == selection && IsHardwareMark(record)) {
        SendToPrinter(detail(record));
      }
      // Outside the test, so records that print no row are counted too.
      pages.Count();
    });
    // The listing is finished before the next name is asked for.
    pages.End();
  }
}

// The cost is stored as text and goes out as it stands, with no rounding or summing.
std::string DepartmentDetail(const HardwareRecord& r) {
  std::string line = LocationColumns(r) + " $ " + Padded(r.TotalCost.str(), 12) + "  " +
                     Padded(r.Division.str(), 15, 3);
  line.append("\r\n");
  return line;
}

std::string DivisionDetail(const HardwareRecord& r) {
  std::string line = LocationColumns(r) + " $ " + Padded(r.TotalCost.str(), 12) + " " +
                     Padded(r.Dept.str(), 15);
  line.append("\r\n");
  return line;
}

// Puts the department ahead of the shared columns, because this listing mixes departments and has
// none in its title.
std::string DedicatedDetail(const HardwareRecord& r) {
  std::string line = Padded(r.Dept.str(), 15, 2) + LocationColumns(r) + "  " +
                     Padded(r.AsdpNumber.str(), 15, 3);
  line.append("\r\n");
  return line;
}

}  // namespace

void PrintAllHardware(Database& hardware) {
  ProgramState& state = State();
  SendToPrinter(state.ResetSequence);
  ShowProgress(kAllProgress);
  HardwareRecord record{};
  RecordPass(hardware, kAllProgress, &record, [&] {
    // Raised before use and not reset here: from 0 the first page is 1, and from 12 it is 13.
    ++state.PageNumber;
    SendToPrinter(HardwarePage(record, state.PageNumber));
  });
  // No ListingPages takes part in this report, so the flush is done here.
  FlushPrinter();
}

void PrintHardwareByDepartment(Database& hardware) {
  // The accessor returns a reference, so the upper-casing changes the record buffer itself; a
  // returned copy would not bind to the auto& that receives it.
  PrintHardwareBySelection(hardware, SelectionScreen::kHardwareDepartment, kDepartmentProgress,
                           DepartmentHeader, DepartmentDetail,
                           [](HardwareRecord& r) -> auto& { return r.Dept; });
}

void PrintHardwareByDivision(Database& hardware) {
  PrintHardwareBySelection(hardware, SelectionScreen::kHardwareDivision, kDivisionProgress,
                           DivisionHeader, DivisionDetail,
                           [](HardwareRecord& r) -> auto& { return r.Division; });
}

// Runs once without asking for a name, since the selection is fixed to records whose
// DedicatedSystem reads YES.
void PrintDedicatedSystems(Database& hardware) {
  platform::ClearWindow();
  ShowProgress(kDedicatedProgress);
  ListingPages pages(DedicatedHeader());
  pages.Begin();
  HardwareRecord record{};
  RecordPass(hardware, kDedicatedProgress, &record, [&] {
    UpperCaseField(record.DedicatedSystem);
    // After the upper-casing "Yes" and "yes" match as well, but a plain "Y" does not.
    if (record.DedicatedSystem.str() == "YES" && IsHardwareMark(record)) {
      SendToPrinter(DedicatedDetail(record));
    }
    pages.Count();
  });
  pages.End();
}

}  // namespace printout
