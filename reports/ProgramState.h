// What printout keeps for the whole run: the eight keyed-file handles, the
// printer type and its reset sequence, the page number of the full-record
// reports, the last selections and the five windows. ResetProgramState gives
// a fresh run (the program is run in-process many times by its tests).
#pragma once

#include <cstdint>
#include <string>

#include "keyed/Keyed.h"
#include "platform/Files.h"
#include "records/DatabaseLayout.h"
#include "toolkit/Windows.h"

namespace reports {

// One database as printout opens it: the data file and its three indexes,
// with whether each open succeeded (a file that is not there is never
// touched again, not even to close it).
struct Database {
  keyed::DataFile Data;
  keyed::IndexFile CodeIndex;
  keyed::IndexFile NameIndex;
  keyed::IndexFile AsdpIndex;
  bool DataOpen = false;
  bool CodeOpen = false;
  bool NameOpen = false;
  bool AsdpOpen = false;
};

struct ProgramState {
  Database Hardware;
  Database Software;

  std::int16_t PrinterType = 0;
  std::string ResetSequence;  // empty until the main menu is first shown
  // Counted in 32 bits: a run of report 1 or 5 over more than 32,767 records
  // goes on numbering its pages upward.
  std::int32_t PageNumber = 0;
  std::string DepartmentSelection;
  std::string DivisionSelection;
  std::string CategoryName;

  toolkit::ScreenWindow FullScreenWindow;
  toolkit::ScreenWindow TitleWindow;
  toolkit::ScreenWindow PrinterWindow;
  toolkit::ScreenWindow MenuWindow;
  toolkit::ScreenWindow ProgressWindow;
};

// Opens one database as its layout names it; a file that is not there is
// remembered as such. CloseDatabase closes what was opened.
void OpenDatabase(Database& db, const records::DatabaseLayout& layout);
void CloseDatabase(Database& db);

ProgramState& State();
void ResetProgramState();

// The records in use of an open data file; 0 for a data file that is not
// there (the kit's count of a never-opened handle is -1).
std::int32_t RecordsInUse(const Database& database);

// The slots to visit, header included (0 when the data file is not there).
std::int32_t SlotCount(const Database& database);

}  // namespace reports
