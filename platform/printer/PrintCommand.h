// A print command run for each job: the shell command of the environment
// variable QEL_PRINTER, started (through /bin/sh -c) when a job's first byte
// is printed, with the job's bytes on its standard input, which is closed at
// the job's end. Its standard output goes nowhere (the screen is the
// program's); the first line of its standard error is kept for the message.
// A command that cannot be started, ends with a status other than 0, stops
// reading before the job's end or takes nothing for the whole timeout fails
// the job.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/printer/PrinterJobs.h"

namespace platform::printer {

constexpr const char* kPrintCommandVariable = "QEL_PRINTER";

class PrintCommand final : public PrinterDestination {
 public:
  PrintCommand(std::string command, int timeoutMs)
      : command_(std::move(command)), timeoutMs_(timeoutMs) {}
  ~PrintCommand() override { EndJob(); }
  PrintCommand(const PrintCommand&) = delete;
  PrintCommand& operator=(const PrintCommand&) = delete;

  bool TakesJobs() const override { return true; }
  int Write(std::string_view bytes) override;
  int EndJob() override;
  std::string FailureCause() const override { return cause_; }

 private:
  int Start();
  // Closes the command's input and waits for it to end; 0 when it ended
  // with status 0.
  int Finish();
  int Fail(std::string cause);
  void Kill();

  std::string command_;
  int timeoutMs_;
  pid_t pid_ = -1;
  int input_ = -1;   // the command's standard input
  int errors_ = -1;  // its standard error
  std::string errorText_;
  int jobError_ = 0;
  std::string cause_;
};

}  // namespace platform::printer
