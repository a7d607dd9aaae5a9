// The printer "LPT1" of the current directory. It may be
//   - a plain file: appended to; created at the first byte printed, so a
//     program that ends before printing leaves no empty LPT1 behind;
//   - a character device: opened at start-up;
//   - a named pipe: opened for each job when its first byte is printed and
//     closed at the job's end, so a reader sees the end of every job;
//   - a symbolic link owned by the user (or root) to a character device or a
//     named pipe.
// Anything else (a link to a plain file or owned by someone else, a
// directory, a socket, a block device) is refused: every write fails with
// the reason. Every byte passes unchanged.
//
// No open and no write blocks. A pipe without a reader fails at once, a
// reader that goes away fails the job, and a device or pipe that takes
// nothing for the whole timeout fails with "device write fault". Nothing the
// other side did not take counts as printed.
#pragma once

#include <string>
#include <string_view>

#include "platform/printer/PrinterJobs.h"
#include "platform/printer/PrinterWrite.h"

namespace platform::printer {

constexpr int kDeviceWriteFault = 160;

class PrinterPort final : public PrinterDestination {
 public:
  static constexpr int kDefaultTimeoutMs = kDefaultPrinterTimeoutMs;

  PrinterPort() = default;
  ~PrinterPort() override;
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  // Looks at what `path` is and opens a device or an existing file. A refusal
  // or failure is remembered: every later Write returns its code. Returns
  // that code (0 when the printer can be used).
  int Open(const std::string& path, int timeoutMs = kDefaultTimeoutMs);
  void Close();

  bool TakesJobs() const override { return kind_ == Kind::kPipe; }
  // Writes all bytes; 0, or the code of the failure (PrinterFailure.h).
  int Write(std::string_view bytes) override;
  // Closes a pipe at the end of its job; nothing for a file or device.
  int EndJob() override;
  std::string FailureCause() const override { return cause_; }

 private:
  enum class Kind { kNone, kFile, kDevice, kPipe };

  int Fail(int code, std::string cause);
  int FailWithErrno(int error);
  // What the path is now, by the rules above; 0 or the refusal.
  int Classify(Kind* kind, bool* link);
  // Opens the file (creating it) or the pipe for a job.
  int OpenForWriting();

  std::string path_;
  Kind kind_ = Kind::kNone;
  bool link_ = false;
  int fd_ = -1;
  int openError_ = 0;  // a refusal at Open: every write fails with it
  int jobError_ = 0;   // a pipe that failed during the current job
  int timeoutMs_ = kDefaultTimeoutMs;
  std::string cause_;
};

}  // namespace platform::printer
