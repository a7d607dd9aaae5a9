// The program-wide state of an entry program: the configuration in use, the
// four windows, the database, the menus and the main-loop
// variables. It lives from start-up to exit; ResetProgramState gives a fresh
// one at the start of every run (tests run the programs many times in one
// process). The keyed kit keeps pointers to the open handles for its halt
// hook, so the database stays where it is for the whole run.
#pragma once

#include <cstdint>
#include <string>

#include "database/Database.h"
#include "entry/EntryConfig.h"
#include "keyed/Keyed.h"
#include "platform/Files.h"  // the handles own their files
#include "toolkit/MenuBar.h"
#include "toolkit/Windows.h"

namespace entry {

struct ProgramState {
  const EntryConfig* Config = nullptr;

  // Configuration values read from QEL.CFG.
  std::string SiteName;
  int PrinterType = 0;

  toolkit::ScreenWindow ListingWindow;
  toolkit::ScreenWindow FormWindow;
  toolkit::ScreenWindow FullScreenWindow;
  toolkit::ScreenWindow BannerWindow;

  database::Database Db;  // the layout's four files

  toolkit::MenuTable MainMenu;
  toolkit::MenuTable BrowseMenu;
  toolkit::MenuTable ListTargetMenu;
  toolkit::MenuTable ListOrderMenu;

  std::int16_t MainSelection = 1;
  bool QuitRequested = false;
};

// The state of the running program.
ProgramState& State();
const EntryConfig& Config();

// A fresh state for a run with the given configuration (which must outlive
// the run); builds the menus.
void ResetProgramState(const EntryConfig& config);

}  // namespace entry
