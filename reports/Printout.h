// The report program: start-up, the main menu loop, shutdown.
#pragma once

namespace reports {

// Runs printout in the current directory on the installed backend and returns
// its exit code at the orderly end (after key 9). The early ends (no QEL.CFG,
// no data file of either database) and the error reports end the program
// through platform::Halt instead.
int RunPrintout();

}  // namespace reports
