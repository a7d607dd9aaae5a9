// The software inventory program.
#pragma once

namespace software_db {

// Runs software_db in the current directory from start-up to Quit and gives
// its exit code. The screen backend must be installed first.
int RunSoftwareDb();

}  // namespace software_db
