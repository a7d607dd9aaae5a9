/*
 * Refuses a standard input that is not a terminal, then opens one backend and hands it to the
 * platform services.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Backend.h"
#include "platform/terminal/Terminal.h"
#include "platform/terminal/TerminalBackend.h"

namespace platform {

void StartTerminal() {
  const char* program = program_invocation_short_name;
  if (!isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "%s: needs a terminal (standard input is not a tty)\n", program);
    std::exit(1);
  }
  // Static, so it outlives this call and its destructor closes the terminal at std::exit.
  static terminal::TerminalBackend backend;
  std::string error;
  if (!backend.Open("LPT1", &error)) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    std::exit(1);
  }
  UseBackend(&backend);
}

}  // namespace platform
