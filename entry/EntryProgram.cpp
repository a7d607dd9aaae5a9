#include "entry/EntryProgram.h"

#include <cerrno>
#include <string>
#include <vector>

#include "entry/AddRecords.h"
#include "entry/Database.h"
#include "entry/ErrorLine.h"
#include "entry/FindBrowse.h"
#include "entry/Form.h"
#include "entry/Listing.h"
#include "entry/Menus.h"
#include "entry/ProgramState.h"
#include "keyed/FatalReport.h"
#include "keyed/Keyed.h"
#include "platform/Console.h"
#include "repair/Recovery.h"
#include "repair/RecoveryReport.h"
#include "records/ConfigRecord.h"
#include "toolkit/KeyedErrorWindow.h"
#include "toolkit/MenuBar.h"
#include "toolkit/Utilities.h"
#include "toolkit/Windows.h"

namespace entry {

// The start-up check's notices are shown on the error line, whole.
static_assert(repair::kNoticeWidth <= kErrorMessageWidth);

namespace {

// QEL.CFG is missing: tell the user and end without touching the database.
// Ends through Halt, which leaves the message readable on the terminal, and
// then says how to make the file.
[[noreturn]] void MissingConfigurationStop(const EntryConfig& config) {
  platform::SayAfterEnd(std::string(program_invocation_short_name) + ": " +
                        records::kHowToMakeConfig);
  platform::ClearWindow();
  if (config.MissingConfig == MissingConfigStop::kTwoLinesWaitForReturn) {
    platform::GoTo(20, 12);
    platform::Write(config.MissingConfigLines.at(0));
    platform::GoTo(20, 14);
    platform::Write(config.MissingConfigLines.at(1));
    platform::ReadLine();
  } else {
    platform::GoTo(1, 1);
    platform::Write(config.MissingConfigLines.at(0));
    platform::Write("\r\n");
  }
  platform::Halt(0);
}

void DefineWindows(ProgramState& state, const EntryConfig& config) {
  toolkit::DefineWindow(state.ListingWindow, config.ListingTitle, 1, 1, 79, 24, 15, 1, 14, false);
  toolkit::DefineWindow(state.FormWindow, state.SiteName + config.FormTitleSuffix, 3, 3, 78, 20,
                        15, 1, 14, false);
  toolkit::DefineWindow(state.FullScreenWindow, "", 1, 1, 80, 25, 15, 0, 0, true);
  toolkit::DefineWindow(state.BannerWindow, config.BannerTitle, 1, 1, 80, 22, 15, 0, 3, false);
}

void RunMainLoop(ProgramState& state, const EntryConfig& config) {
  while (!state.QuitRequested) {
    toolkit::SelectWindow(state.FullScreenWindow);
    toolkit::MenuBar(state.FullScreenWindow, state.MainMenu, state.MainSelection);
    if (!config.CategoryExampleLine.empty()) {
      platform::GoTo(3, 21);
      platform::Write(config.CategoryExampleLine);
    }
    const bool hasRecords = keyed::UsedRecordCount(state.Db.Data()) > 0;
    switch (state.MainSelection) {
      case main_item::kAdd:
        AddRecords();
        break;
      case main_item::kFind:
      case main_item::kList:
        if (!hasRecords) {
          ShowError(state.FullScreenWindow, "Database empty", false);
          state.MainSelection = main_item::kAdd;
        } else if (state.MainSelection == main_item::kFind) {
          FindAndBrowse();
          ShowStatusLine();
          ClearFormFields();
        } else {
          ListRecords();
          toolkit::DrawWindow(state.FullScreenWindow);
          DrawForm();
        }
        break;
      case main_item::kQuit:
        state.QuitRequested = true;
        break;
      default:
        break;
    }
    if (!state.QuitRequested) ShowStatusLine();
  }
}

}  // namespace

int RunEntryProgram(const EntryConfig& config) {
  ResetProgramState(config);
  ProgramState& state = State();
  keyed::InitKit({toolkit::ShowKeyedFileError});
  keyed::EndOnMemoryShortage();
  if (!records::ConfigFilePresent()) MissingConfigurationStop(config);

  platform::ClearWindow();
  records::ConfigRecord record;
  if (int code = records::ReadConfigRecord(record); code != 0) {
    platform::InputOutputError(code, "reading QEL.CFG");
  }
  state.SiteName = record.SiteName;
  state.PrinterType = record.PrinterType;

  // One writer at a time, and after an unclean end the four files are
  // brought back into step before anything else touches them.
  std::vector<std::string> notices;
  repair::OpenResult prepared;
  {
    // The check and repair can take seconds on a large database, with no
    // key read to notice a SIGTERM or a closed terminal. Ending at once is
    // safe here: no keyed file is open yet, a repaired file replaces the
    // old one whole by a rename (a temporary left behind is removed next
    // time), and the marker stays, so the next start checks again; the
    // same holds for a kill, which the recovery is made to survive.
    platform::EndAtOnceOnTermination endAtOnce;
    prepared = repair::PrepareForWriting(*config.Layout, &notices);
  }
  if (!prepared.Ready()) toolkit::FatalExit(prepared.Message);
  OpenDatabase();
  DefineWindows(state, config);
  DrawForm();
  ShowStatusLine();
  for (const std::string& notice : notices) ShowError(state.FullScreenWindow, notice, false);

  state.MainSelection = main_item::kAdd;
  state.QuitRequested = false;
  RunMainLoop(state, config);

  CloseDatabase();
  repair::FinishWriting(*config.Layout);
  platform::RestoreStartupAttribute();
  platform::SetWindow(1, 1, 80, 25);
  platform::ClearWindow();
  return 0;
}

}  // namespace entry
