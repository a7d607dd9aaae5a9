// The printer of the terminal programs: a print command per job when the
// environment variable QEL_PRINTER names one (PrintCommand.h), else LPT1
// (PrinterPort.h); printed bytes cut into jobs (PrinterJobs.h); the timeout
// from QEL_PRINTER_TIMEOUT (PrinterWrite.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/printer/PrinterJobs.h"
#include "platform/printer/PrintCommand.h"
#include "platform/printer/PrinterPort.h"

namespace platform::printer {

class SystemPrinter {
 public:
  SystemPrinter() = default;
  ~SystemPrinter() { Close(); }
  SystemPrinter(const SystemPrinter&) = delete;
  SystemPrinter& operator=(const SystemPrinter&) = delete;

  void Open(const std::string& lpt1Path);
  // Finishes a job under way (what was printed stays printed) and drops bytes
  // held for a job that did not come.
  void Close();

  int Write(std::string_view bytes);
  void BeginJob();
  int EndJob();
  std::string FailureCause() const;

 private:
  PrinterPort port_;
  std::unique_ptr<PrintCommand> command_;
  PrinterDestination* destination_ = nullptr;
  std::unique_ptr<PrinterJobs> jobs_;
};

}  // namespace platform::printer
