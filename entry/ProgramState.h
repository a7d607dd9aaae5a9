// The program-wide state of an entry program: the configuration in use, the
// four windows, the four keyed-file handles, the menus and the main-loop
// variables. It lives from start-up to exit; ResetProgramState gives a fresh
// one at the start of every run (tests run the programs many times in one
// process). The keyed kit keeps pointers to the open handles for its halt
// hook, so the handles stay where they are for the whole run.
#pragma once

#include <cstdint>
#include <string>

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

  keyed::DataFile RecordFile;
  keyed::IndexFile CodeIndex;
  keyed::IndexFile NameIndex;
  keyed::IndexFile AsdpIndex;

  toolkit::MenuTable MainMenu;
  toolkit::MenuTable BrowseMenu;
  toolkit::MenuTable ListTargetMenu;
  toolkit::MenuTable ListOrderMenu;

  std::int16_t MainSelection = 1;
  bool QuitRequested = false;
  std::uint8_t ChangeCounter = 0;  // changes since the last flush, 0..4
};

// The state of the running program.
ProgramState& State();
const EntryConfig& Config();

// A fresh state for a run with the given configuration (which must outlive
// the run); builds the menus.
void ResetProgramState(const EntryConfig& config);

}  // namespace entry
