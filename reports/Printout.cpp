#include "reports/Printout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "keyed/FatalReport.h"
#include "keyed/Keyed.h"
#include "platform/Console.h"
#include "reports/HardwareReports.h"
#include "reports/PrinterControl.h"
#include "reports/PrinterOutput.h"
#include "reports/ProgramState.h"
#include "reports/Progress.h"
#include "reports/Screens.h"
#include "reports/SoftwareReports.h"
#include "records/DatabaseLayout.h"
#include "records/ConfigRecord.h"
#include "toolkit/KeyedErrorWindow.h"
#include "toolkit/Utilities.h"
#include "toolkit/Windows.h"

namespace reports {
namespace {

// Ends the run at start-up with a one-line message in the printer window;
// nothing has been sent to the printer, the screen stays as it is.
[[noreturn]] void EndWithMessage(std::string_view message) {
  platform::ClearWindow();
  platform::GoTo(1, 1);
  platform::Write(message);
  platform::Halt(0);
}

void DrawStartupWindows(ProgramState& state) {
  platform::SetWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);
  platform::ClearWindow();
  toolkit::DefineWindow(state.FullScreenWindow, "", 1, 1, 80, 25, 15, 0, 0, true);
  toolkit::DefineWindow(state.TitleWindow, "  QEL PRINTOUT PROGRAM  ", 1, 1, 79, 25, 15, 0, 3,
                        true);
  toolkit::DefineWindow(state.PrinterWindow, "PRINTER SELECTION MENU", 15, 4, 65, 22, 15, 1, 15,
                        true);
  // The last window selected is the one later output goes to, so the printer window must come
  // last: EndWithMessage clears and writes there.
  toolkit::SelectWindow(state.FullScreenWindow);
  toolkit::SelectWindow(state.TitleWindow);
  toolkit::SelectWindow(state.PrinterWindow);
}

void ShowRecordCounts(ProgramState& state) {
  toolkit::SetColors(15, 5);
  platform::GoTo(20, 3);
  platform::Write("RECORDS IN USE:  ");
  platform::WriteNumber(state.Hardware.RecordsInUse());
  platform::Write(" HARDWARE ");
  platform::WriteNumber(state.Software.RecordsInUse());
  platform::Write(" SOFTWARE");
}

// A key outside 1 to 8 prints nothing, and the caller's loop shows the menu again.
void RunReport(ProgramState& state, char key) {
  switch (key) {
    case '1': PrintAllHardware(state.Hardware); break;
    case '2': PrintHardwareByDepartment(state.Hardware); break;
    case '3': PrintHardwareByDivision(state.Hardware); break;
    case '4': PrintDedicatedSystems(state.Hardware); break;
    case '5': PrintAllSoftware(state.Software); break;
    case '6': PrintSoftwareByDepartment(state.Software); break;
    case '7': PrintSoftwareByDivision(state.Software); break;
    case '8': RunCategoryMenu(state.Software); break;
    default: break;
  }
}

}  // namespace

int RunPrintout() {
  ResetProgramState();
  DiscardPrinterQueue();
  ForgetProgressCount();
  ProgramState& state = State();

  // An error report during a pass is shown over the count of the slot that
  // was being read.
  keyed::InitKit({[](int code, const std::string& text, bool errorFileWritten) {
                    ShowProgressCount();
                    toolkit::ShowKeyedFileError(code, text, errorFileWritten);
                  },
                  keyed::ReportVariant::kReduced});
  keyed::EndOnMemoryShortage();
  // A reader only: the files open read-only and closing writes nothing back,
  // so a run never undoes what an entry program flushed meanwhile.
  keyed::SetReadOnly(true);
  // The reports read each index page once or twice: a flat 8 MB of pages.
  keyed::FixPageStack();
  // Whatever ends the run, what the reports queued reaches the printer.
  platform::AddHaltHook(FlushPrinterQuietly);

  const records::DatabaseLayout& hardware = records::HardwareLayout();
  const records::DatabaseLayout& software = records::SoftwareLayout();
  state.Hardware = Database(hardware);
  state.Hardware.OpenWhatIsThere();
  state.Software = Database(software);
  state.Software.OpenWhatIsThere();

  DrawStartupWindows(state);

  if (!records::ConfigFilePresent()) {
    platform::SayAfterEnd(std::string("printout: ") + records::kHowToMakeConfig);
    EndWithMessage("CAN NOT FIND QEL.CFG FILE.  PLEASE RUN THE INSTALL PROGRAM");
  }
  if (!state.Hardware.DataOpen() && !state.Software.DataOpen()) {
    EndWithMessage("CAN NOT FIND " + hardware.DataFileName + " OR " + software.DataFileName);
  }

  platform::ClearWindow();
  records::ConfigRecord config;
  int code = records::ReadConfigRecord(config);
  if (code != 0) platform::InputOutputError(code, "reading QEL.CFG");
  state.PrinterType = config.PrinterType;

  for (;;) {
    state.PageNumber = 0;
    platform::ClearWindow();
    SendToPrinter(StartSequence(state.PrinterType));
    if (HasSequences(state.PrinterType)) state.ResetSequence = ResetSequenceFor(state.PrinterType);
    DrawMenuWindow();
    DrawMenuFrame();
    ShowMainMenu();
    ShowRecordCounts(state);
    platform::GoTo(39, 17);
    toolkit::SetColors(15, 1);
    char key = ReadMenuKey();
    if (key == '9') break;
    RunReport(state, key);
  }

  SendToPrinter(state.ResetSequence);
  FlushPrinter();
  state.Hardware.Close();
  state.Software.Close();
  platform::ClearWindow();
  platform::RestoreStartupAttribute();
  toolkit::DefineWindow(state.FullScreenWindow, "", 1, 1, 80, 25, 15, 0, 0, true);
  return 0;
}

}  // namespace reports
