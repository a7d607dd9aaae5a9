/*
 * Holds the one ProgramState object that the entry code shares through State and Config.
 * ResetProgramState must run before Config, which dereferences a pointer that is null until then.
 */
#include "entry/ProgramState.h"

#include "entry/Menus.h"
#include "platform/Files.h"

namespace entry {

namespace {
ProgramState& Storage() {
  static ProgramState state;
  return state;
}
}  // namespace

ProgramState& State() { return Storage(); }

const EntryConfig& Config() { return *Storage().Config; }

void ResetProgramState(const EntryConfig& config) {
  ProgramState& state = Storage();
  // Only the address is kept, hence the need for the configuration to outlive the run.
  state.Config = &config;
  state.SiteName.clear();
  state.PrinterType = 0;
  state.ListingWindow = {};
  state.FormWindow = {};
  state.FullScreenWindow = {};
  state.BannerWindow = {};
  state.Db = database::Database(*config.Layout);
  state.MainMenu = BuildMainMenu(config.MenuLabelLength);
  state.BrowseMenu = BuildBrowseMenu(config.MenuLabelLength);
  state.ListTargetMenu = BuildListTargetMenu(config.MenuLabelLength);
  state.ListOrderMenu = BuildListOrderMenu(config);
  state.MainSelection = 1;
  state.QuitRequested = false;
}

}  // namespace entry
