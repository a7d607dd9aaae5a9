// What makes an entry program the software or the hardware program: its
// record, files, windows, form, messages, menus and listing lines,
// and the few behaviours in which the two differ. The entry code (start-up,
// main loop, form, add, find and browse, listing) is written once against
// this table; each program supplies one constant EntryConfig.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/DatabaseLayout.h"
#include "records/Field.h"
#include "toolkit/MenuBar.h"

namespace entry {

// A text field of the program's record, from its database's field table.
using FieldRef = records::Field;

// One box of the form. Column and Row are in FormWindow's inner area; the
// field's label ends two columns left of Column; Width is the most
// characters the user may type.
struct FormField {
  FieldRef Field;
  std::uint8_t Column = 0;
  std::uint8_t Row = 0;
  std::uint8_t Width = 0;

  std::string_view Label() const { return Field.Label; }
};

// One column of a listing line: the field in full, then blanks up to Width,
// always at least one.
struct ListColumn {
  FieldRef Field;
  std::uint8_t Width = 0;
};

struct PrinterLayout {
  std::vector<std::string> HeaderLines;
  int BlankLinesBeforeHeader = 1;
  int BlankLinesAfterRecord = 1;  // 1: double-spaced, 0: single-spaced
  // Bytes sent before every fetched record, by PrinterType; null for none.
  std::string (*StartSequence)(int printerType) = nullptr;
};

enum class MissingConfigStop {
  kTwoLinesWaitForReturn,  // two lines at (20,12) and (20,14), wait for Return
  kOneLineEndAtOnce,       // one line at the top-left, end at once
};

struct EntryConfig {
  // --- Record and files: the database as every program knows it (record
  // size, files, indexes and their keys, the mark set on every add and
  // update, the writer lock and unclean-end marker).
  const records::DatabaseLayout* Layout = nullptr;
  std::vector<std::string> ListedMarks;  // marks a listing prints

  // --- Screen.
  std::string ListingTitle;
  std::string FormTitleSuffix;  // appended to the site name
  std::string BannerTitle;
  std::vector<FormField> Form;
  std::vector<int> DateFields;  // form indexes where F3 fills in today's date
  std::string CategoryExampleLine;  // written at (3,21) after each menu choice; empty: none
  MissingConfigStop MissingConfig = MissingConfigStop::kTwoLinesWaitForReturn;
  std::vector<std::string> MissingConfigLines;

  // --- Menus.
  std::uint8_t MenuLabelLength = 20;
  std::vector<toolkit::MenuItem> ListOrderItems;

  // --- Find and browse. Form indexes of the boxes the three prompts use.
  int CodePromptField = 2;
  int AsdpPromptField = 3;
  int DeptPromptField = 4;
  std::string CodeNotFoundMessage;
  std::string CodeTakenMessage;
  std::string LastCodeMessage = "Last Code in the database, wrap to beginning";
  std::string LastNameMessage = "Last Name in the database, wrap to  beginning";
  std::string FirstCodeMessage = "First code in the database, Wrap to End";
  std::string FirstNameMessage = "First DEPARTMENT ENTRY in the database, Wrap to end";
  std::string EmptiedMessage = "The database is now empty";

  // --- Listing.
  std::vector<ListColumn> ScreenColumns;
  std::vector<ListColumn> PrinterColumns;
  PrinterLayout Printer;
};

}  // namespace entry
