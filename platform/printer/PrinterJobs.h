// Printed bytes cut into jobs, for a printer that takes one job at a time.
//
// The programs mark where a listing or report starts and ends (Console.h).
// A destination that takes jobs (a print command, a pipe) gets each job's
// bytes between its start and end; bytes printed outside a job are held and
// go first with the next job, and bytes still held when the program ends are
// dropped (a start or reset sequence alone is no job). A destination without
// jobs (a file, a device) gets every byte when it is printed.
#pragma once

#include <string>
#include <string_view>

namespace platform::printer {

class PrinterDestination {
 public:
  virtual ~PrinterDestination() = default;

  virtual bool TakesJobs() const = 0;
  // 0, or the code of the failure (PrinterFailure.h); the cause in words is
  // then FailureCause().
  virtual int Write(std::string_view bytes) = 0;
  // The job's last byte was written: finish it (close the pipe, wait for the
  // print command). A job without bytes was never started and ends with 0.
  virtual int EndJob() = 0;
  virtual std::string FailureCause() const = 0;
};

class PrinterJobs {
 public:
  explicit PrinterJobs(PrinterDestination* destination) : destination_(destination) {}

  int Write(std::string_view bytes);
  void BeginJob() { inJob_ = true; }
  int EndJob();
  // Forgets bytes held for a job that will not come.
  void DropHeld() { held_.clear(); }

 private:
  PrinterDestination* destination_;
  std::string held_;
  bool inJob_ = false;
};

}  // namespace platform::printer
