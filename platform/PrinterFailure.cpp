/*
 * Turns a printer failure code into a stock cause in words and builds the line shown for it; the
 * cause is passed in separately, so a more precise one can take its place.
 */
#include "platform/PrinterFailure.h"

#include "platform/Files.h"

namespace platform {

std::string PrinterCauseFor(int code) {
  switch (code) {
    case dos::kAccessDenied: return "no permission to write LPT1";
    case dos::kDiskWrite: return "the disk is full";
    case printer_code::kNoReader: return "no program reads the printer pipe";
    case printer_code::kWriteFault: return "the printer took nothing";
    case printer_code::kCommandFailed: return "the print command failed";
    case dos::kFileNotFound:
    case dos::kPathNotFound: return "LPT1 cannot be created here";
    default: return "the printer cannot be written";
  }
}

std::string PrinterErrorMessage(int code, std::string_view cause, std::size_t width) {
  std::string message = "Printer error " + std::to_string(code) + ": ";
  message += cause;
  // Only the end is cut: width 17 leaves "Printer error 152".
  if (message.size() > width) message.resize(width);
  return message;
}

}  // namespace platform
