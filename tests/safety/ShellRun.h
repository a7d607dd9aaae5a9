// A real program run by a shell in a terminal (tmux), so that what it
// leaves behind can be read after it ended: the shell prints its exit
// status and the terminal modes it got back.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/e2e/Harness.h"
#include "tests/support/WholeFiles.h"

namespace safety {

// The script: `command` (a program and its arguments, quoted), then
// "STATUS <exit status>" and "MODES " with the modes a restored terminal
// has: "MODES ixon isig icanon echo".
inline std::string ThenStatusAndModes(const std::string& command) {
  return command +
         "; echo \"STATUS $?\"; printf 'MODES '; "
         "stty -a | tr ' ;' '\\n\\n' | grep -x -E -- '-?(isig|icanon|echo|ixon)' | tr '\\n' ' '";
}
inline constexpr const char* kRestoredModes = "MODES ixon isig icanon echo";

// The program the shell `shell` started (its only child), 0 while none.
inline int ChildOf(int shell) {
  const std::string children = test_support::ReadFileIfAny(
      "/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
  return std::atoi(children.c_str());
}

}  // namespace safety
