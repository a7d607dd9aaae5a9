// The hardware inventory program.
#pragma once

namespace hardware_db {

// Runs hardware_db in the current directory from start-up to Quit and gives
// its exit code. The screen backend must be installed first.
int RunHardwareDb();

}  // namespace hardware_db
