/*
 * Sends printed bytes through one job splitter to a destination picked at Open: a print command if
 * the environment names one, otherwise the LPT1 port.
 */
#include "platform/printer/SystemPrinter.h"

#include <cstdlib>

#include "platform/Files.h"

namespace platform::printer {

void SystemPrinter::Open(const std::string& lpt1Path) {
  Close();
  const int timeoutMs = PrinterTimeoutMs();
  const char* command = std::getenv(kPrintCommandVariable);
  if (command != nullptr && *command != '\0') {
    command_ = std::make_unique<PrintCommand>(command, timeoutMs);
    destination_ = command_.get();
  } else {
    // The result can be dropped: the port remembers a refusal and every later Write returns it.
    port_.Open(lpt1Path, timeoutMs);
    destination_ = &port_;
  }
  jobs_ = std::make_unique<PrinterJobs>(destination_);
}

void SystemPrinter::Close() {
  if (jobs_ != nullptr) {
    jobs_->DropHeld();
    jobs_->EndJob();
  }
  // Goes first because it was given a raw pointer to the command freed next.
  jobs_.reset();
  command_.reset();
  port_.Close();
  destination_ = nullptr;
}

int SystemPrinter::Write(std::string_view bytes) {
  return jobs_ != nullptr ? jobs_->Write(bytes) : dos::kFileNotOpen;
}

void SystemPrinter::BeginJob() {
  if (jobs_ != nullptr) jobs_->BeginJob();
}

// With nothing open this succeeds with 0, whereas Write fails with kFileNotOpen.
int SystemPrinter::EndJob() { return jobs_ != nullptr ? jobs_->EndJob() : 0; }

std::string SystemPrinter::FailureCause() const {
  return destination_ != nullptr ? destination_->FailureCause() : std::string();
}

}  // namespace platform::printer
