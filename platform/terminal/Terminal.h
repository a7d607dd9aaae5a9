// Start-up of a program on the real terminal.
#pragma once

namespace platform {

// The first call of every program's main(). Ends the program with exit code
// 1 and "<program>: needs a terminal (standard input is not a tty)" on the
// error output when standard input is not a terminal. Otherwise takes over
// the terminal (raw keys, no echo, no flow control, Ctrl-C as a key), opens
// the printer "LPT1" of the current directory, installs the signal handling
// and makes the terminal backend the one all platform services use.
void StartTerminal();

}  // namespace platform
