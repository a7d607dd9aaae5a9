/*
 * Runs a private cupsd and hands back the bytes its print jobs deliver. The constructor builds a
 * server tree in a temporary directory, starts the scheduler on it and polls until it answers; if
 * cupsd is absent, fails to start or stays silent, problem_ says so. Jobs reach QUEUE through the
 * socket, its backend stores them under jobs, and Job polls for them there. The destructor deletes
 * the tree, so jobs must be read while the object lives.
 */
#include "tests/printing/Spooler.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

// POSIX leaves this declaration to the program; cupsd inherits the test's environment through it.
extern char** environ;

namespace printing_test {
namespace {

// CUPS runs a backend without arguments to list devices. For a job, $1 is the job id and $6 the
// file, if there is one; otherwise the data comes on standard input. The final mv makes a job
// visible only when complete.
constexpr const char* kBackend =
    "#!/bin/sh\n"
    "# The device of the test queue: each job's bytes in a file of its own.\n"
    "[ $# -eq 0 ] && { echo 'direct jobfile \"Unknown\" \"Job files\"'; exit 0; }\n"
    "dir=${DEVICE_URI#jobfile:}\n"
    "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$dir/.job-$1\" && "
    "mv \"$dir/.job-$1\" \"$dir/job-$1\"\n";

}  // namespace

Spooler::Spooler() {
  const std::string cupsd = "/usr/sbin/cupsd";
  if (access(cupsd.c_str(), X_OK) != 0) {
    problem_ = "no " + cupsd + " (Debian package cups)";
    return;
  }
  dir_ = test_support::MakeTempDirectory("cups");
  socket_ = dir_ + "/cups.sock";
  for (const char* sub : {"conf", "spool", "cache", "state", "tmp", "log", "jobs", "bin/backend"}) {
    std::filesystem::create_directories(dir_ + "/" + sub);
  }
  // The scheduler starts backends through its helper programs.
  std::filesystem::create_directory_symlink("/usr/lib/cups/daemon", dir_ + "/bin/daemon");
  // ServerBin points to this bin directory, so the installed helpers are linked in beside the
  // test's own backend.
  std::filesystem::create_directory_symlink("/usr/lib/cups/filter", dir_ + "/bin/filter");
  test_support::WriteFile(dir_ + "/bin/backend/jobfile", kBackend);
  chmod((dir_ + "/bin/backend/jobfile").c_str(), 0700);  // run as the scheduler's user
  test_support::WriteFile(dir_ + "/conf/cupsd.conf",
                          "Listen " + socket_ + "\n"
                          "LogLevel info\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                          "</Policy>\n");
  test_support::WriteFile(dir_ + "/conf/cups-files.conf",
                          "FileDevice Yes\nServerRoot " + dir_ + "/conf\nServerBin " + dir_ +
                              "/bin\nRequestRoot " + dir_ + "/spool\nCacheDir " + dir_ +
                              "/cache\nStateDir " + dir_ + "/state\nTempDir " + dir_ +
                              "/tmp\nErrorLog " + dir_ + "/log/error_log\nAccessLog " + dir_ +
                              "/log/access_log\nPageLog " + dir_ + "/log/page_log\n");
  // The scheme jobfile selects the backend of that name, which strips the prefix to find the jobs
  // directory.
  test_support::WriteFile(dir_ + "/conf/printers.conf",
                          "<Printer QUEUE>\nDeviceURI jobfile:" + dir_ +
                              "/jobs\nState Idle\nAccepting Yes\nShared No\n</Printer>\n");

  const std::string conf = dir_ + "/conf/cupsd.conf";
  const std::string files = dir_ + "/conf/cups-files.conf";
  // With -f cupsd stays in the foreground, so pid_ is the scheduler itself and can be signalled
  // and waited for.
  std::vector<std::string> args = {cupsd, "-f", "-c", conf, "-s", files};
  std::vector<char*> argv;
  // These pointers lead into args, which must not change before the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, cupsd.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    problem_ = "cupsd could not be started";
    return;
  }
  // Ready once its socket takes connections: lpstat -r says so.
  const std::string ask = "CUPS_SERVER=" + socket_ + " lpstat -r 2>/dev/null | grep -q 'is running'";
  for (int i = 0; i < 200; ++i) {
    if (std::system(ask.c_str()) == 0) return;
    int status = 0;
    // The child is reaped here, so pid_ is cleared to keep the destructor from signalling a
    // process id that may be reused.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      problem_ = "cupsd ended at start-up: " + test_support::ReadFileIfAny(dir_ + "/log/error_log");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // pid_ stays set, as the process still runs and the destructor has to stop it.
  problem_ = "cupsd did not answer within 10 s: " +
             test_support::ReadFileIfAny(dir_ + "/log/error_log");
}

Spooler::~Spooler() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting first keeps cupsd from writing into the tree while it is being removed.
    waitpid(pid_, &status, 0);
  }
  if (!dir_.empty()) {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

// Looks every 50 ms, 400 times with the default timeout. An empty job also gives "", just like a
// timeout.
std::string Spooler::Job(int id, int timeoutMs) const {
  const std::string path = JobsDirectory() + "/job-" + std::to_string(id);
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (test_support::FileExists(path)) return test_support::ReadFileIfAny(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

}  // namespace printing_test
