/*
 * Builds the hardware program's settings for the shared entry code: form layout, messages, list
 * orders, and listing columns and headings. The values are filled in once, on the first call of
 * HardwareConfig, and handed out by const reference afterwards. Several settings depend on each
 * other by position or width, so they have to be changed together.
 */
#include "hardware_db/HardwareConfig.h"

#include <cstddef>

#include "hardware_db/PrinterStart.h"
#include "records/DatabaseLayout.h"
#include "records/HardwareRecord.h"

namespace hardware_db {

namespace {

using records::HardwareRecord;

// The field of the hardware table at the member's place.
#define QEL_FIELD(member) \
  records::FieldAt(records::kHardwareFields, offsetof(HardwareRecord, member))

entry::EntryConfig BuildConfig() {
  entry::EntryConfig c;
  c.Layout = &records::HardwareLayout();
  // Both cases are given because the listing compares marks exactly, trailing blank included.
  c.ListedMarks = {"H ", "h "};

  c.ListingTitle = c.Layout->ListingTitle;
  c.FormTitleSuffix = "  " + c.Layout->ProgramTitle;
  c.BannerTitle = "QEL HARDWARE DBASE PROGRAM";
  // An entry's place in this list is its form index, counted from 0, the number EditRecord takes
  // as its starting field.
  c.Form = {
      {QEL_FIELD(TodaysDate), 20, 2, 11},
      {QEL_FIELD(DateReceived), 50, 2, 11},
      {QEL_FIELD(PlantPropertyNumber), 25, 3, 20},
      {QEL_FIELD(AsdpNumber), 15, 4, 15},
      {QEL_FIELD(Dept), 15, 5, 15},
      {QEL_FIELD(Division), 54, 5, 15},
      {QEL_FIELD(Jon), 15, 6, 15},
      {QEL_FIELD(DedicatedSystem), 54, 6, 3},
      {QEL_FIELD(Item), 15, 7, 55},
      {QEL_FIELD(Manufacturer), 16, 8, 20},
      {QEL_FIELD(Model), 57, 8, 15},
      {QEL_FIELD(SerialNumber), 17, 9, 25},
      {QEL_FIELD(TotalCost), 60, 9, 10},
      {QEL_FIELD(BuildingNumber), 19, 10, 5},
      {QEL_FIELD(RoomNumber), 60, 10, 5},
      {QEL_FIELD(PrimaryUser), 16, 11, 45},
      {QEL_FIELD(MaintenanceContract), 25, 12, 3},
      {QEL_FIELD(LifeCycleDate), 55, 12, 6},
      {QEL_FIELD(Asdp1), 13, 13, 15},
      {QEL_FIELD(Asdp2), 55, 13, 15},
      {QEL_FIELD(Comments1), 13, 14, 55},
      {QEL_FIELD(Comments2), 13, 15, 55},
      {QEL_FIELD(Comments3), 13, 16, 55},
  };
  // Form indexes of TodaysDate and DateReceived; a field inserted ahead of them in the form shifts
  // these numbers.
  c.DateFields = {0, 1};
  c.CategoryExampleLine = "";
  c.MissingConfig = entry::MissingConfigStop::kOneLineEndAtOnce;
  c.MissingConfigLines = {"CAN NOT FIND QEL.CFG FILE.  PLEASE RUN THE INSTALL PROGRAM"};

  c.MenuLabelLength = 25;
  // The order must follow the order_item numbers, 1 for the code index to 5 for Exit, because the
  // listing acts on the item number and not on the label.
  c.ListOrderItems = {
      {2, "PLANT PROPERTY NUMBER", "Sort records by PPN NUMBER"},
      {26, "DEPARTMENT", "Sort records by DEPARTMENT CODE"},
      {39, "ASDP NUMBER", "List records by ASDP NUMBER"},
      {55, "UNSORTED", "LIST RECORDS IN ORDER THEY WERE ENTERED"},
      {68, "Exit", "Exit to the previous menu"},
  };

  c.CodeNotFoundMessage = "PLANT PROPERTY NUMBER  not found";
  c.CodeTakenMessage = "PLANT PROPERTY NUMBER taken by another record";

  // The widths add up to 72, but a longer field widens its line: a 15-character Dept takes 16
  // columns instead of 6.
  c.ScreenColumns = {{QEL_FIELD(Dept), 6},          {QEL_FIELD(PlantPropertyNumber), 12},
                     {QEL_FIELD(Manufacturer), 16}, {QEL_FIELD(Model), 13},
                     {QEL_FIELD(SerialNumber), 15}, {QEL_FIELD(AsdpNumber), 10}};
  c.PrinterColumns = c.ScreenColumns;
  // Fixed text spaced by hand to suit the column widths above: Model, for example, starts after 6
  // + 12 + 16 = 34 characters. Changing a width means respacing these lines.
  c.Printer.HeaderLines = {
      "     PLANT PROPERTY                             SERIAL          ASDP ",
      "DEPT    NUMBER     MANUFACTURER    MODEL        NUMBER          NUMBER",
      std::string(70, '-'),
  };
  c.Printer.BlankLinesBeforeHeader = 2;
  c.Printer.BlankLinesAfterRecord = 0;
  c.Printer.StartSequence = ListingStartSequence;
  return c;
}

#undef QEL_FIELD

}  // namespace

const entry::EntryConfig& HardwareConfig() {
  // Lives until the program exits, so the address that ResetProgramState stores stays valid for
  // the whole run.
  static const entry::EntryConfig config = BuildConfig();
  return config;
}

}  // namespace hardware_db
