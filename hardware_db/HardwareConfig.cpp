#include "hardware_db/HardwareConfig.h"

#include <cstddef>

#include "hardware_db/PrinterStart.h"
#include "records/DatabaseLayout.h"
#include "records/HardwareRecord.h"

namespace hardware {

namespace {

using entry::FieldRef;
using records::HardwareRecord;

#define QEL_FIELD(member) \
  FieldRef { offsetof(HardwareRecord, member), sizeof(HardwareRecord::member) - 1 }

entry::EntryConfig BuildConfig() {
  entry::EntryConfig c;
  c.RecordSize = records::kHardwareRecordSize;
  c.DataFileName = "qel.DAT";
  c.Safety = &records::HardwareLayout();
  c.CodeIndexName = "qel.IXC";
  c.NameIndexName = "qel.IXN";
  c.AsdpIndexName = "qel.ixA";
  c.CodeField = QEL_FIELD(PlantPropertyNumber);
  c.DeptField = QEL_FIELD(Dept);
  c.AsdpField = QEL_FIELD(AsdpNumber);
  c.MarkField = QEL_FIELD(RecordMark);
  c.RecordMark = "H ";
  c.ListedMarks = {"H ", "h "};

  c.ListingTitle = "QEL HARDWARE LISTING";
  c.FormTitleSuffix = "  QEL HARDWARE PROGRAM";
  c.BannerTitle = "QEL HARDWARE DBASE PROGRAM";
  c.Form = {
      {"TODAYS DATE: ", 20, 2, 11, QEL_FIELD(TodaysDate)},
      {"DATE RECEIVED: ", 50, 2, 11, QEL_FIELD(DateReceived)},
      {"PLANT PROPERTY NUMBER: ", 25, 3, 20, QEL_FIELD(PlantPropertyNumber)},
      {"ASDP NUMBER: ", 15, 4, 15, QEL_FIELD(AsdpNumber)},
      {"DEPT: ", 15, 5, 15, QEL_FIELD(Dept)},
      {"DIVISION: ", 54, 5, 15, QEL_FIELD(Division)},
      {"JON: ", 15, 6, 15, QEL_FIELD(Jon)},
      {"DEDICATED SYSTEM: ", 54, 6, 3, QEL_FIELD(DedicatedSystem)},
      {"ITEM: ", 15, 7, 55, QEL_FIELD(Item)},
      {"MANUFACTURER: ", 16, 8, 20, QEL_FIELD(Manufacturer)},
      {"MODEL: ", 57, 8, 15, QEL_FIELD(Model)},
      {"SERIAL NUMBER: ", 17, 9, 25, QEL_FIELD(SerialNumber)},
      {"TOTAL COST: $", 60, 9, 10, QEL_FIELD(TotalCost)},
      {"BUILDING NUMBER: ", 19, 10, 5, QEL_FIELD(BuildingNumber)},
      {"ROOM NUMBER: ", 60, 10, 5, QEL_FIELD(RoomNumber)},
      {"PRIMARY USER: ", 16, 11, 45, QEL_FIELD(PrimaryUser)},
      {"MAINTENANCE CONTRACT: ", 25, 12, 3, QEL_FIELD(MaintenanceContract)},
      {"LIFE CYCLE DATE: ", 55, 12, 6, QEL_FIELD(LifeCycleDate)},
      {"ASDP1: ", 13, 13, 15, QEL_FIELD(Asdp1)},
      {"ASDP2: ", 55, 13, 15, QEL_FIELD(Asdp2)},
      {"COMMENTS: ", 13, 14, 55, QEL_FIELD(Comments1)},
      {"COMMENTS: ", 13, 15, 55, QEL_FIELD(Comments2)},
      {"COMMENTS: ", 13, 16, 55, QEL_FIELD(Comments3)},
  };
  c.DateFields = {0, 1};
  c.CategoryExampleLine = "";
  c.MissingConfig = entry::MissingConfigStop::kOneLineEndAtOnce;
  c.MissingConfigLines = {"CAN NOT FIND QEL.CFG FILE.  PLEASE RUN THE INSTALL PROGRAM"};

  c.MenuLabelLength = 25;
  c.ListOrderItems = {
      {2, "PLANT PROPERTY NUMBER", "Sort records by PPN NUMBER"},
      {26, "DEPARTMENT", "Sort records by DEPARTMENT CODE"},
      {39, "ASDP NUMBER", "List records by ASDP NUMBER"},
      {55, "UNSORTED", "LIST RECORDS IN ORDER THEY WERE ENTERED"},
      {68, "Exit", "Exit to the previous menu"},
  };

  c.Checks = {
      {entry::CheckKind::kNotEmpty, QEL_FIELD(PlantPropertyNumber), "No PLANT PROPERTY NUMBER entered", 2},
      {entry::CheckKind::kCodeNotTaken, QEL_FIELD(PlantPropertyNumber), "Duplicate PLANT PROPERTY NUMBER", 2},
      {entry::CheckKind::kNotEmpty, QEL_FIELD(Dept), "No DEPARTMENT entered", 4},
      {entry::CheckKind::kNotEmpty, QEL_FIELD(AsdpNumber), " NO ASDP NUMBER entered", 3},
  };
  c.BeforeWrite = nullptr;

  c.CodeNotFoundMessage = "PLANT PROPERTY NUMBER  not found";
  c.CodeTakenMessage = "PLANT PROPERTY NUMBER taken by another record";

  c.ScreenColumns = {{QEL_FIELD(Dept), 6},          {QEL_FIELD(PlantPropertyNumber), 12},
                     {QEL_FIELD(Manufacturer), 16}, {QEL_FIELD(Model), 13},
                     {QEL_FIELD(SerialNumber), 15}, {QEL_FIELD(AsdpNumber), 10}};
  c.PrinterColumns = c.ScreenColumns;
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
  static const entry::EntryConfig config = BuildConfig();
  return config;
}

}  // namespace hardware
