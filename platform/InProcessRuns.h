// For running a program many times in one process (the tests and the
// benchmarks do): what a new process would start without.
#pragma once

namespace platform {

// Forgets every halt hook (Console.h), as a fresh process has none.
void ClearHaltHooks();

}  // namespace platform
