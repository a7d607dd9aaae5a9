// A real CUPS scheduler for one test: cupsd started in the foreground with a
// configuration of its own in a temporary directory, listening on a local
// socket there, with one raw queue QUEUE. The queue's device stores each job
// in a file of its own (jobs/job-<id>): CUPS 2.4 finishes a raw job sent to
// a file: device without writing a byte, so the device is a small backend.
// The scheduler is stopped when the object goes away.
#pragma once

#include <sys/types.h>

#include <string>

namespace printing_test {

class Spooler {
 public:
  Spooler();
  ~Spooler();
  Spooler(const Spooler&) = delete;
  Spooler& operator=(const Spooler&) = delete;

  // Empty when the scheduler runs; else what went wrong.
  const std::string& Problem() const { return problem_; }
  // The value of CUPS_SERVER for the clients (lp, lpstat).
  const std::string& Socket() const { return socket_; }
  // The bytes of job `id` once the device has them all ("" after the
  // timeout).
  std::string Job(int id, int timeoutMs = 20000) const;
  std::string JobsDirectory() const { return dir_ + "/jobs"; }

 private:
  std::string dir_;
  std::string socket_;
  std::string problem_;
  pid_t pid_ = -1;
};

}  // namespace printing_test
