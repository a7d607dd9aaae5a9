/*
 * Feeds a print job to a shell command and turns the way the command ends into a printer code. The
 * first Write with bytes calls Start, later ones use the same process, and Finish closes the
 * input, waits and judges the result. A pid_ of -1 means that no command is running. A failure
 * stays in jobError_ and is returned by each further Write, so EndJob must be called before
 * another job can start.
 */
#include "platform/printer/PrintCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/PrinterFailure.h"
#include "platform/printer/PrinterWrite.h"
#include "platform/Signals.h"

extern char** environ;

namespace platform::printer {
namespace {

// Skips leading blanks and empty lines: an empty line followed by "  lp: no paper" gives "lp: no
// paper". Text of blanks alone gives an empty string.
std::string FirstLine(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  std::size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

int PrintCommand::Fail(std::string cause) {
  cause_ = std::move(cause);
  return printer_code::kCommandFailed;
}

int PrintCommand::Start() {
  int in[2], err[2];
  // Close-on-exec keeps the command from inheriting the write end of its own input, which would
  // hide the end of the job from it. The copies dup2 makes at 0 and 2 do not carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0) return Fail("the print command could not be started");
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return Fail("the print command could not be started");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // The program ignores SIGPIPE and may block signals; the command starts
  // with the defaults, in a process group of its own so that it can be
  // stopped as a whole.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  char sh[] = "sh", dashC[] = "-c";
  char* argv[] = {sh, dashC, command_.data(), nullptr};
  pid_t pid = -1;
  const int error = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The command has its own copies. With this read end left open here, a write after the command's
  // end would not fail with EPIPE.
  close(in[0]);
  close(err[1]);
  if (error != 0) {
    close(in[1]);
    close(err[0]);
    return Fail(std::string("the print command could not be started: ") + std::strerror(error));
  }
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  pid_ = pid;
  input_ = in[1];
  errors_ = err[0];
  errorText_.clear();
  return 0;
}

void PrintCommand::Kill() {
  // The command leads a process group numbered by its own pid, so the negative pid reaches the
  // processes it started in that group as well.
  if (pid_ > 0) kill(-pid_, SIGTERM);
}

int PrintCommand::Finish() {
  if (pid_ < 0) return 0;
  // A command that ends without reading all of a job that fit in the pipe
  // took only part of it, whatever its exit status says.
  int untaken = 0;
  if (input_ >= 0) {
    untaken = WaitUntilTaken(input_, timeoutMs_, errors_, &errorText_);
    if (untaken == ETIMEDOUT) Kill();
    // Closing the input tells the command that the job is complete, so it must come before the
    // wait for its end.
    close(input_);
  }
  input_ = -1;
  using Clock = std::chrono::steady_clock;
  // The wait for the end gets a full timeout of its own, apart from the one for taking the bytes.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
  int status = 0;
  bool ended = false;
  bool killed = false;
  Clock::time_point killedAt{};
  while (!ended) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) {
      ended = true;
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Not waited for when the program is told to end, nor past the timeout.
    if ((left <= 0 || signals::PendingTermination() != 0) && !killed) {
      Kill();
      killed = true;
      killedAt = Clock::now();
    } else if (killed && Clock::now() - killedAt > std::chrono::seconds(2)) {
      kill(-pid_, SIGKILL);
    }
    pollfd p{errors_, POLLIN, 0};
    // Unless killed is set, left is above 0 here, so the wait is never negative: 7 ms left gives
    // 7, 500 gives 20.
    const int wait = killed ? 20 : static_cast<int>(std::min<long long>(left, 20));
    if (errors_ >= 0 && poll(&p, 1, wait) > 0) {
      if (!DrainInto(errors_, &errorText_)) {
        close(errors_);
        errors_ = -1;
      }
    } else if (errors_ < 0) {
      usleep(static_cast<useconds_t>(wait) * 1000);
    }
  }
  if (errors_ >= 0) {
    // Text written just before the command ended may still be in the pipe.
    DrainInto(errors_, &errorText_);
    close(errors_);
    errors_ = -1;
  }
  pid_ = -1;
  // Checked before the status, which after Kill might say no more than that a signal ended the
  // command.
  if (untaken == ETIMEDOUT) return Fail(TookNothingCause("the print command", timeoutMs_));
  if (killed) {
    return Fail("the print command took the job but did not end within " + TimeoutText(timeoutMs_));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    if (untaken != 0) return Fail("the print command stopped reading before the end");
    return 0;
  }
  const std::string line = FirstLine(errorText_);
  if (!line.empty()) return Fail("the print command failed: " + line);
  if (WIFSIGNALED(status)) {
    return Fail("the print command was ended by signal " + std::to_string(WTERMSIG(status)));
  }
  return Fail("the print command failed with exit status " + std::to_string(WEXITSTATUS(status)));
}

int PrintCommand::Write(std::string_view bytes) {
  if (jobError_ != 0) return jobError_;
  if (bytes.empty()) return 0;
  if (pid_ < 0) {
    if (int code = Start(); code != 0) return jobError_ = code;
  }
  const int error = WriteWithin(input_, bytes, timeoutMs_, errors_, &errorText_);
  if (error == 0) return 0;
  if (error == ETIMEDOUT) Kill();
  // Finish must run before the Fail calls below: it can set cause_ itself and would overwrite the
  // timeout's message.
  const int ended = Finish();
  if (error == ETIMEDOUT) {
    jobError_ = Fail(TookNothingCause("the print command", timeoutMs_));
  } else if (ended != 0) {
    jobError_ = ended;  // its status and message tell more than the broken pipe
  } else {
    jobError_ = Fail("the print command stopped reading before the end");
  }
  return jobError_;
}

int PrintCommand::EndJob() {
  int code = jobError_;
  jobError_ = 0;
  // After a failed Write the command is already gone, so Finish returns 0 and the code kept from
  // that Write is the result.
  const int ended = Finish();
  return code != 0 ? code : ended;
}

}  // namespace platform::printer
