// Signals while the terminal is in use. Handlers only record what happened
// and wake the reader through a self-pipe; the backend acts on it from normal
// context (so the halt hooks run between operations, never inside one).
// Crash signals are the exception: their handler puts the terminal back with
// the reset bytes captured at start-up and re-raises with the default action.
#pragma once

#include <termios.h>

#include <string>

namespace platform::signals {

// Installs the handlers (SIGTERM, SIGHUP, SIGINT sent from outside, SIGWINCH,
// the crash signals) and ignores SIGPIPE so that a failed write is an error
// code, not a silent death. Call before curses starts so that it leaves
// these signals to us.
void Install();

// The read end of the self-pipe: readable when a signal has arrived.
int WakeDescriptor();
// Empties the self-pipe.
void DrainWake();

// The termination signal received (SIGTERM, SIGHUP, SIGINT), or 0.
int PendingTermination();
// True once since the last call when the terminal changed size.
bool TakeResize();

// While on, a termination signal puts the terminal back as the crash
// handler does and ends the program at once with 128 + its number; turning
// it on with a signal already received ends the program there.
void SetEndAtOnce(bool on);

// What the crash handler writes to standard output and the terminal modes it
// restores. Empty bytes and no modes turn the restoring off.
void SetCrashReset(const std::string& bytes, const termios* modes);

}  // namespace platform::signals
