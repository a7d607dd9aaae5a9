// What a command makes while it works and must not leave behind when it is
// ended by SIGINT, SIGTERM or SIGHUP: an unpacked archive, a file being
// written, a lock's marker, a statement running on a server. Each is
// registered while it exists; the handlers call off the statement, remove
// every registered path and then end the process as the signal would have
// (its exit status says which signal). A SIGKILL cannot be caught: what it
// leaves is found by repair/LeftBehind.h.
//
// Only for programs without a terminal of their own (qel): the entry
// programs end through platform/Signals.h.
#pragma once

#include <string>

namespace platform::termination {

// Installs the handlers (once; later calls do nothing).
void InstallCleanupHandlers();

// Registers `path` (made absolute from the current directory): a file is
// removed, a directory has its files removed and then itself (it must hold
// no directory). Returns a handle for Forget, or -1 when the table of
// kMaxPaths is full (the path is then not removed by a signal).
inline constexpr int kMaxPaths = 32;
int RemoveOnTermination(const std::string& path);

// SIGINT, SIGTERM and SIGHUP held back for the scope's lifetime (and
// delivered at its end): for making a file and registering it as one step.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  unsigned long long old_[16];  // a sigset_t, kept out of this header
};

// The path of `handle` is no longer to be removed (it was removed, renamed
// or handed on). -1 is ignored.
void Forget(int handle);

// Work held elsewhere that must be called off before the process ends: the
// handlers call `action(argument)` first, so it must be async-signal-safe
// (a PQcancel, for one). One at a time; nullptr takes it away again.
void SetTerminationAction(void (*action)(void*), void* argument);

}  // namespace platform::termination
