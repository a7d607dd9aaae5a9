#include "reports/ReportRun.h"

#include <cstring>

#include "keyed/Keyed.h"
#include "platform/Backend.h"
#include "reports/HardwareReports.h"
#include "reports/PrinterControl.h"
#include "reports/PrinterOutput.h"
#include "reports/ProgramState.h"
#include "reports/SoftwareReports.h"
#include "records/DatabaseLayout.h"
#include "records/ConfigRecord.h"

namespace reports {
namespace {

// No screen and no keyboard: the reports' progress windows go nowhere, and
// the printer bytes to the caller.
class PrinterOnly final : public platform::Backend {
 public:
  void Present(const platform::ScreenModel&, bool) override {}
  int NextKeyByte(bool) override { return -1; }
  bool InputWaiting() override { return false; }
  void WaitWhileHidden() override {}
  void Sound(int) override {}
  void NoSound() override {}
  void Delay(int) override {}
  platform::DateTime Now() override { return {}; }
  int PrinterWrite(std::string_view bytes) override {
    if (printer != nullptr) (*printer)(bytes);
    return 0;
  }
  // Throws instead of ending the process, so the stack unwinds and RunScope's destructor still
  // runs.
  [[noreturn]] void End(int exitCode) override { throw platform::Halted{exitCode}; }

  const std::function<void(std::string_view)>* printer = nullptr;
};

// Puts the kit's read-only setting back and closes the databases whatever
// ends the run.
struct RunScope {
  bool wasReadOnly = keyed::ReadOnly();
  ~RunScope() {
    DiscardPrinterQueue();
    State().Hardware.Close();
    State().Software.Close();
    keyed::SetReadOnly(wasReadOnly);
  }
};

// Runs `print` as printout would between its start and its end: the
// databases open read-only, the printer type's start sequence before and
// its reset sequence after.
template <typename Print>
void RunPrinterOnly(const std::function<void(std::string_view)>& printer, Print print) {
  static PrinterOnly backend;
  backend.printer = &printer;
  platform::UseBackend(&backend);
  ResetProgramState();
  DiscardPrinterQueue();
  ProgramState& state = State();
  RunScope scope;
  keyed::SetReadOnly(true);
  state.Hardware = Database(records::HardwareLayout());
  state.Hardware.OpenWhatIsThere();
  state.Software = Database(records::SoftwareLayout());
  state.Software.OpenWhatIsThere();
  records::ConfigRecord config;
  if (records::ReadConfigRecord(config) == 0) state.PrinterType = config.PrinterType;

  SendToPrinter(StartSequence(state.PrinterType));
  if (HasSequences(state.PrinterType)) state.ResetSequence = ResetSequenceFor(state.PrinterType);
  print(state);
  SendToPrinter(state.ResetSequence);
  FlushPrinter();
  backend.printer = nullptr;
}

}  // namespace

void RunReportTo(int report, const ReportSelection& selection,
                 const std::function<void(std::string_view)>& printer) {
  RunPrinterOnly(printer, [&](ProgramState& state) {
    if (report <= 4) {
      PrintHardwareReport(state.Hardware, report, selection);
    } else {
      PrintSoftwareReport(state.Software, report, selection);
    }
  });
}

void RunRecordPageTo(const records::DatabaseLayout& db, const std::uint8_t* record,
                     const std::function<void(std::string_view)>& printer) {
  RunPrinterOnly(printer, [&](ProgramState&) {
    // The record as its report's own type, as a report pass reads it.
    if (&db == &records::HardwareLayout()) {
      records::HardwareRecord hardware;
      std::memcpy(&hardware, record, sizeof hardware);
      PrintHardwarePage(hardware);
    } else {
      records::SoftwareRecord software;
      std::memcpy(&software, record, sizeof software);
      PrintSoftwarePage(software);
    }
  });
}

}  // namespace reports
