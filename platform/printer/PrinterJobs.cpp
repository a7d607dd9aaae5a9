/*
 * Holds bytes printed outside a job and sends them ahead of the next job's first bytes, unless the
 * destination takes no jobs.
 */
#include "platform/printer/PrinterJobs.h"

namespace platform::printer {

int PrinterJobs::Write(std::string_view bytes) {
  if (!destination_->TakesJobs()) return destination_->Write(bytes);
  if (!inJob_) {
    held_.append(bytes);
    return 0;
  }
  if (bytes.empty()) return 0;
  if (!held_.empty()) {
    // Emptied before the write, so a failure does not send them twice.
    const std::string held = std::move(held_);
    held_.clear();
    if (int code = destination_->Write(held); code != 0) return code;
  }
  return destination_->Write(bytes);
}

int PrinterJobs::EndJob() {
  if (!inJob_) return 0;
  inJob_ = false;
  return destination_->EndJob();
}

}  // namespace platform::printer
