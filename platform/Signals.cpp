#include "platform/Signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::signals {
namespace {

volatile sig_atomic_t pendingTermination = 0;
volatile sig_atomic_t resizePending = 0;
int wakePipe[2] = {-1, -1};

// Filled in normal context before the crash handler can use them.
char crashBytes[512];
volatile sig_atomic_t crashByteCount = 0;
termios crashModes;
volatile sig_atomic_t haveCrashModes = 0;

alignas(16) char alternateStack[64 * 1024];

volatile sig_atomic_t endAtOnce = 0;

// Only async-signal-safe calls here.
void PutTerminalBack() {
  if (crashByteCount > 0) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, crashBytes, crashByteCount);
  }
  if (haveCrashModes) tcsetattr(STDIN_FILENO, TCSANOW, &crashModes);
}

void Wake() {
  if (wakePipe[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(wakePipe[1], &byte, 1);
    errno = saved;
  }
}

void OnTermination(int signo) {
  if (pendingTermination == 0) pendingTermination = signo;
  if (endAtOnce) {
    PutTerminalBack();
    _exit(128 + signo);
  }
  Wake();
}

void OnResize(int) {
  resizePending = 1;
  Wake();
}

void OnCrash(int signo) {
  PutTerminalBack();
  // SA_RESETHAND put the default action back: the re-raised signal ends the
  // program (with a core dump where enabled) once this handler returns.
  raise(signo);
}

void Handle(int signo, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signo, &action, nullptr);
}

}  // namespace

void Install() {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
  }
  pendingTermination = 0;
  resizePending = 0;

  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);

  // Not restarted: a call that can wait (an open, a write to a printer
  // pipe) returns, so that the program ends in every state.
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) Handle(signo, OnTermination, 0);
  Handle(SIGWINCH, OnResize, SA_RESTART);
  for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    Handle(signo, OnCrash, SA_RESETHAND | SA_ONSTACK);
  }
  Handle(SIGPIPE, SIG_IGN, 0);
}

int WakeDescriptor() { return wakePipe[0]; }

void DrainWake() {
  if (wakePipe[0] < 0) return;
  char buffer[64];
  while (read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

int PendingTermination() { return pendingTermination; }

void SetEndAtOnce(bool on) {
  endAtOnce = on ? 1 : 0;
  // Set before it is read: a signal between the two is acted on by its
  // handler or here, never left waiting.
  if (on && pendingTermination != 0) {
    PutTerminalBack();
    _exit(128 + pendingTermination);
  }
}

bool TakeResize() {
  if (!resizePending) return false;
  resizePending = 0;
  return true;
}

void SetCrashReset(const std::string& bytes, const termios* modes) {
  crashByteCount = 0;
  haveCrashModes = 0;
  const std::size_t n = bytes.size() < sizeof crashBytes ? bytes.size() : sizeof crashBytes;
  std::memcpy(crashBytes, bytes.data(), n);
  if (modes != nullptr) {
    crashModes = *modes;
    haveCrashModes = 1;
  }
  crashByteCount = static_cast<sig_atomic_t>(n);
}

}  // namespace platform::signals
