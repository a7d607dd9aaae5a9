// What printout keeps for the whole run: its two databases, the
// printer type and its reset sequence, the page number of the full-record
// reports, the last selections and the five windows. ResetProgramState gives
// a fresh run (the program is run in-process many times by its tests).
#pragma once

#include <cstdint>
#include <string>

#include "database/Database.h"
#include "platform/Files.h"
#include "records/DatabaseLayout.h"
#include "toolkit/Windows.h"

namespace reports {

// One database as printout opens it: every one of its four files that is
// there (database::Database::OpenWhatIsThere); a file that is not there is
// never touched again, not even to close it. The indexes are opened only to
// mirror the entry programs' set of files: no report reads them.
using Database = database::Database;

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

ProgramState& State();
void ResetProgramState();

}  // namespace reports
