/*
 * Fills one EntryConfig with what sets the software program apart from others built on the same
 * entry code: form, messages, list columns and printed headings. Fields are looked up in the
 * software table by the byte offset of a SoftwareRecord member, so a misspelt member does not
 * compile. SoftwareConfig builds the object on first use and hands out that same one afterwards.
 */
#include "software_db/SoftwareConfig.h"

#include <cstddef>
#include <cstring>

#include "records/DatabaseLayout.h"
#include "records/SoftwareRecord.h"

namespace software_db {

namespace {

using records::SoftwareRecord;

// The field of the software table at the member's place.
#define QEL_FIELD(member) \
  records::FieldAt(records::kSoftwareFields, offsetof(SoftwareRecord, member))

entry::EntryConfig BuildConfig() {
  entry::EntryConfig c;
  // Set before the rest, because the titles below are read through this pointer. It is kept for as
  // long as the configuration lives, so the layout has to live as long.
  c.Layout = &records::SoftwareLayout();
  c.ListedMarks = {"S ", "s "};

  c.ListingTitle = c.Layout->ListingTitle;
  c.FormTitleSuffix = " " + c.Layout->ProgramTitle;
  c.BannerTitle = "QEL SOFTWARE DBASE PROGRAM";
  c.Form = {
      {QEL_FIELD(TodaysDate), 15, 2, 11},
      {QEL_FIELD(DateReceived), 59, 2, 11},
      {QEL_FIELD(DeptSerNum), 16, 3, 20},
      {QEL_FIELD(AsdpNumber), 57, 3, 15},
      {QEL_FIELD(Dept), 15, 4, 15},
      {QEL_FIELD(Division), 54, 4, 15},
      {QEL_FIELD(Jon), 15, 5, 15},
      {QEL_FIELD(Category), 54, 5, 10},
      {QEL_FIELD(Manufacturer), 16, 6, 20},
      {QEL_FIELD(SoftwareTitle), 18, 7, 20},
      {QEL_FIELD(VersionNumber), 19, 8, 15},
      {QEL_FIELD(SerialNumber), 17, 9, 25},
      {QEL_FIELD(TotalCost), 60, 9, 10},
      {QEL_FIELD(BuildingNumber), 19, 10, 5},
      {QEL_FIELD(RoomNumber), 60, 10, 5},
      {QEL_FIELD(PrimaryUser), 16, 11, 45},
      {QEL_FIELD(RegSubmitted), 17, 12, 3},
      {QEL_FIELD(CpuAsdpNumber), 54, 12, 15},
      {QEL_FIELD(CpuSerialNumber), 21, 13, 25},
      {QEL_FIELD(SysReqmts1), 14, 14, 55},
      {QEL_FIELD(SysReqmts2), 14, 15, 55},
      {QEL_FIELD(SysReqmts3), 14, 16, 55},
  };
  // TodaysDate and DateReceived stand at 0 and 1 in the Form list above; keep that in mind when
  // reordering it.
  c.DateFields = {0, 1};
  c.CategoryExampleLine =
      " CATAGORY EXAMPLE ENTRIES - WP DBASE GRAPHIC IMAGE LANG SPREAD STATS OTHER";
  c.MissingConfig = entry::MissingConfigStop::kTwoLinesWaitForReturn;
  // The terminal tests in tests/cli wait for text from both lines, spelling and spacing included,
  // so a reworded message has to be changed there too.
  c.MissingConfigLines = {"CAN NOT FIND QEL.CFG FILE. PLEASE RUN QEL.EXE",
                          "BEFORE CONTINUEING - PRESS RETURN TO CONTINUE"};

  c.MenuLabelLength = 20;
  c.ListOrderItems = {
      {2, "DEPARTMENT SERIAL NUMBER", "Sort records by DSN NUMBER"},
      {25, "DEPARTMENT", "Sort records by DEPARTMENT CODE"},
      {38, "ASDP NUMBER", "List records by ASDP NUMBER"},
      {57, "UNSORTED", "LIST RECORDS IN ORDER THEY WERE ENTERED"},
      {68, "Exit", "Exit to the previous menu"},
  };

  c.CodeNotFoundMessage = "DEPARTMENT SERIAL NUMBER not found";
  c.CodeTakenMessage = "DEPARTMENT SERIAL NUMBER taken by another record";

  c.ScreenColumns = {{QEL_FIELD(Dept), 6},          {QEL_FIELD(DeptSerNum), 12},
                     {QEL_FIELD(Manufacturer), 10}, {QEL_FIELD(SoftwareTitle), 15},
                     {QEL_FIELD(VersionNumber), 6}, {QEL_FIELD(Category), 7},
                     {QEL_FIELD(CategoryCode), 3}};
  // Differs from the screen list: Manufacturer has 16 instead of 10, SoftwareTitle 21 instead of
  // 15, and AsdpNumber takes the place of CategoryCode at the end.
  c.PrinterColumns = {{QEL_FIELD(Dept), 6},          {QEL_FIELD(DeptSerNum), 12},
                      {QEL_FIELD(Manufacturer), 16}, {QEL_FIELD(SoftwareTitle), 21},
                      {QEL_FIELD(VersionNumber), 6}, {QEL_FIELD(Category), 6},
                      {QEL_FIELD(AsdpNumber), 10}};
  // Fixed text, spaced by hand and not derived from PrinterColumns, so a changed column has to be
  // carried over here as well.
  c.Printer.HeaderLines = {
      "DEPT  DEPT SER                       SOFTWARE          SOFTWARE VERSION     ASDP",
      "NAME   NUMBER      MANUFACTURER       TITLE             NUMBER &  CAT       NUMBER",
      std::string(82, '-'),
  };
  c.Printer.BlankLinesBeforeHeader = 1;
  c.Printer.BlankLinesAfterRecord = 1;
  c.Printer.StartSequence = nullptr;
  return c;
}

#undef QEL_FIELD

}  // namespace

const entry::EntryConfig& SoftwareConfig() {
  // A local static is built once, even when several threads make the first call together, and
  // callers may keep the reference while the program runs.
  static const entry::EntryConfig config = BuildConfig();
  return config;
}

}  // namespace software_db
