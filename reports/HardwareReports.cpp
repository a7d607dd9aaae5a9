/*
 * Prints the four hardware reports from constant tables: a full page per record for report 1, one
 * detail line per printed record for reports 2 to 4. The tables are merged into printable lines
 * when the program is built. Reports 2 and 3 are each described by one constant, which the run
 * that asks for names, the run with a given name and the test of a single record share. The
 * printer's reset sequence and the running page number live in the state behind State().
 */
#include "reports/HardwareReports.h"

#include <array>

#include "platform/Console.h"
#include "reports/Columns.h"
#include "reports/FullRecordPages.h"
#include "reports/LineTable.h"
#include "reports/Listing.h"
#include "reports/PrinterOutput.h"
#include "reports/Progress.h"
#include "reports/SelectionListing.h"
#include "records/HardwareRecord.h"

namespace reports {
namespace {

using records::HardwareRecord;
using P = Parts<HardwareRecord>;
using Part = LinePart<HardwareRecord>;

// Lines 1 to 55 of a report 1 page; the page number line follows.
constexpr Part kPage[] = {
    P::Text("                        QEL HARDWARE INFORMATION PRINTOUT"), P::End(), P::Empty(2),
    P::Repeat('-', 79), P::End(), P::Empty(2),
    P::Text("          DEPARTMENT NAME: "), P::Field<&HardwareRecord::Dept>(15),
    P::Text("          DIVISION: "), P::Field<&HardwareRecord::Division>(15), P::End(),
    P::Empty(1),
    P::Text("          PLANT PROPERTY NUMBER: "),
    P::Field<&HardwareRecord::PlantPropertyNumber>(20), P::Text("    JON: "),
    P::Field<&HardwareRecord::Jon>(15), P::End(), P::Empty(2),
    P::Text("          ASDP NUMBER: "), P::Field<&HardwareRecord::AsdpNumber>(15),
    P::Text("                                                  DEDICATED SYSTEM: "),
    P::Unpadded<&HardwareRecord::DedicatedSystem>(), P::End(), P::Empty(1),
    P::Text("          NOMENCLATURE: "), P::Field<&HardwareRecord::Item>(55), P::End(),
    P::Empty(1),
    P::Text("          MANUFACTURER: "), P::Field<&HardwareRecord::Manufacturer>(20),
    P::Text("              MODEL: "), P::Field<&HardwareRecord::Model>(15), P::End(),
    P::Empty(1),
    P::Text("          SERIAL NUMBER: "), P::Field<&HardwareRecord::SerialNumber>(25),
    P::Text("       TOTAL COST: $ "), P::Field<&HardwareRecord::TotalCost>(10), P::End(),
    P::Empty(2),
    P::Text("          PRIMARY USER: "), P::Field<&HardwareRecord::PrimaryUser>(20), P::End(),
    P::Empty(2),
    P::Text("          DATE EQUIPMENT RECEIVED: "), P::Field<&HardwareRecord::DateReceived>(6),
    P::End(), P::Empty(1),
    P::Text("          LIFE CYCLE MANAGEMENT DATE: "),
    P::Field<&HardwareRecord::LifeCycleDate>(4), P::End(), P::Empty(1),
    P::Text("          UNDER A MAINTENANCE CONTRACT: "),
    P::Field<&HardwareRecord::MaintenanceContract>(2), P::End(), P::Empty(3),
    P::Text("          REFERENCE QEL NUMBERS: -  ASDP1:  "),
    P::Field<&HardwareRecord::Asdp1>(15), P::End(),
    P::Text("                                    ASDP2:  "), P::Field<&HardwareRecord::Asdp2>(15),
    P::End(), P::Empty(3),
    P::Text("          CURRENT LOCATION:  -  "), P::Text("BUILDING NUMBER: "),
    P::Field<&HardwareRecord::BuildingNumber>(6), P::Text("         ROOM: "),
    P::Field<&HardwareRecord::RoomNumber>(6), P::End(), P::Empty(2),
    P::Text("                               ADDITIONAL INFORMATION"), P::End(), P::Empty(1),
    P::Text("          REMARKS: - "), P::Field<&HardwareRecord::Comments1>(55), P::End(),
    P::Repeat(' ', 21), P::Field<&HardwareRecord::Comments2>(55), P::End(),
    P::Repeat(' ', 22), P::Field<&HardwareRecord::Comments3>(55), P::End(), P::Empty(5),
    P::Text("                                 NO OTHER REMARKS"), P::End(), P::Empty(5),
};
// MaxBytes is the room PutRecordPage asks for, before it adds the page number line. A field counts
// at its largest length plus its column width, so Dept(15) reserves more than the 15 bytes a short
// name prints.
constexpr auto kPageLines = LinesOf<kPage>();

// The titles are one fixed text, not derived from the detail line: a width changed in
// kPropertyToRoom or kDepartmentDetail needs the blanks here changed by hand.
constexpr HeaderBlock kDepartmentHeader = {
    "                               QEL PRINTOUT OF EQUIPMENT BELONGING TO THE " " ",
    " DEPARTMENT ", true,
    " Plant Property Number                  NOMENCLATURE                "
    "                BLDG      ROOM"
    "        COST           DIV",
    140};
constexpr HeaderBlock kDivisionHeader = {
    "                         QEL PRINTOUT OF EQUIPMENT BELONGING TO THE  ", " DIVISION ", false,
    " Plant Property Number                  NOMENCLATURE                "
    "                BLDG      ROOM"
    "        COST            DEPT",
    145};
// The department leads each line of report 4, so the other titles stand further right than in
// reports 2 and 3.
constexpr HeaderBlock kDedicatedHeader = {
    "                                               DEDICATED SYSTEM LISTING", "", true,
    "DEPARTMENT      PLANT PROPERTY NUMBER                      ITEM                         "
    "            BLDG      ROOM        QEL NU. ",
    158};

// Property number, item, building and room: the same columns in all three
// detail lines (after the department in report 4).
constexpr std::array kPropertyToRoom = {
    P::Field<&HardwareRecord::PlantPropertyNumber>(25, 4), P::Field<&HardwareRecord::Item>(60, 3),
    P::Field<&HardwareRecord::BuildingNumber>(10, 2), P::Field<&HardwareRecord::RoomNumber>(10, 2)};

// With no overlong field the building starts 85 characters in (25 + 60), the room at 95 and " $ "
// at 105. A property number of 22 characters still gets its 4 blanks, takes 26 and moves
// everything after it one to the right. The cost is a stored text, printed as it is and aligned
// left.
constexpr auto kDepartmentDetail =
    Join(kPropertyToRoom, std::array{P::Text(" $ "), P::Field<&HardwareRecord::TotalCost>(12),
                                     P::Text("  "), P::Field<&HardwareRecord::Division>(15, 3),
                                     P::End()});
constexpr auto kDivisionDetail =
    Join(kPropertyToRoom, std::array{P::Text(" $ "), P::Field<&HardwareRecord::TotalCost>(12),
                                     P::Text(" "), P::Field<&HardwareRecord::Dept>(15), P::End()});
// A department of up to 13 characters fills 15; one of 14 keeps its 2 blanks, takes 16 and shifts
// the shared columns by one.
constexpr auto kDedicatedDetail =
    Join(Join(std::array{P::Field<&HardwareRecord::Dept>(15, 2)}, kPropertyToRoom),
         std::array{P::Text("  "), P::Field<&HardwareRecord::AsdpNumber>(15, 3), P::End()});

// LinesOf takes its table by reference as a template argument, so each joined table must be a
// named constant and cannot be written inside the call.
constexpr auto kDepartmentLine = LinesOf<kDepartmentDetail>();
constexpr auto kDivisionLine = LinesOf<kDivisionDetail>();
constexpr auto kDedicatedLine = LinesOf<kDedicatedDetail>();

// PrintBySelection, PrintSelected and SelectedBy all take this constant, so a change to its field,
// mark or line reaches the interactive listing, the direct one and the single-record test
// together.
constexpr SelectionListing<HardwareRecord> kByDepartment = {
    SelectionScreen::kHardwareDepartment, 2, kDepartmentHeader,
    &HardwareRecord::Dept, 'H', kDepartmentLine};
constexpr SelectionListing<HardwareRecord> kByDivision = {
    SelectionScreen::kHardwareDivision, 3, kDivisionHeader,
    &HardwareRecord::Division, 'H', kDivisionLine};

// Report 4: every record in use counts; the dedicated systems print.
Listed DedicatedSystem(const HardwareRecord& record) {
  // The length must match as well as the letters: "Yes" with mark "h " prints, while "Y" or "YES "
  // is only counted.
  bool prints = UpperCasedIs(record.DedicatedSystem, "YES") && MarkIs(record.RecordMark, 'H');
  return prints ? Listed::kPrinted : Listed::kCounted;
}

}  // namespace

// Tells what a report does with one record without printing anything. Only reports 2 and 3 look at
// the selection's name.
Listed HardwareReportSelects(int report, const HardwareRecord& record, const ReportSelection& selection) {
  switch (report) {
    case 1: return Listed::kPrinted;  // every record in use, whatever its mark
    case 2: return SelectedBy(kByDepartment, record, selection.Name);
    case 3: return SelectedBy(kByDivision, record, selection.Name);
    case 4: return DedicatedSystem(record);
    // An unknown report number selects no record, just as PrintHardwareReport prints nothing for
    // it.
    default: return Listed::kLeftOut;
  }
}

void PrintAllHardware(Database& hardware) {
  // PrintPages does not send the reset sequence itself, so it has to go out here, before the print
  // job begins.
  SendToPrinter(State().ResetSequence);
  ShowProgress(ReportProgress(1));
  // Numbering goes on from State().PageNumber and is not restarted here: a value of 0 makes the
  // first page 1, a value of 7 makes it 8.
  PrintPages<HardwareRecord>(hardware, ReportProgress(1), kPageLines, [](const HardwareRecord& record) {
    return HardwareReportSelects(1, record, {}) == Listed::kPrinted;
  });
}

void PrintHardwareByDepartment(Database& hardware) { PrintBySelection(hardware, kByDepartment); }

void PrintHardwareByDivision(Database& hardware) { PrintBySelection(hardware, kByDivision); }

void PrintDedicatedSystems(Database& hardware) {
  platform::ClearWindow();
  ShowProgress(ReportProgress(4));
  // The heading is built once, before the pages begin and the first record is read.
  ListingPages pages(HeaderText(kDedicatedHeader, ""));
  pages.Begin();
  // Uses the same test as HardwareReportSelects for report 4, so both agree on which records
  // print.
  ListRecords<HardwareRecord>(hardware, ReportProgress(4), pages, kDedicatedLine,
                              [](const HardwareRecord& record) { return DedicatedSystem(record); });
}

// Sends the reset sequence itself and leaves State().PageNumber as it was, so a page printed alone
// does not disturb a report's numbering.
void PrintHardwarePage(const HardwareRecord& record) { PrintOneRecordPage(kPageLines, record); }

// Reports 2 and 3 take the name from `selection` in place of asking for it; reports 1 and 4 ignore
// it.
void PrintHardwareReport(Database& hardware, int report, const ReportSelection& selection) {
  switch (report) {
    case 1: PrintAllHardware(hardware); break;
    case 2: PrintSelected(hardware, kByDepartment, selection.Name); break;
    case 3: PrintSelected(hardware, kByDivision, selection.Name); break;
    case 4: PrintDedicatedSystems(hardware); break;
    default: break;
  }
}

}  // namespace reports
