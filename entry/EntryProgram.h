// An entry program from start-up to shutdown, for the given configuration.
#pragma once

#include "entry/EntryConfig.h"

namespace entry {

// Runs the program: kit start-up, QEL.CFG, the four files, the screen, the
// main menu loop until Quit, shutdown. Returns the exit code (0 in every
// orderly case); fatal stops end the program through platform::Halt. All
// program-wide state is set afresh at each call. `config` must outlive it.
int RunEntryProgram(const EntryConfig& config);

}  // namespace entry
