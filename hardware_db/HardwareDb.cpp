/*
 * Runs the shared entry program with the hardware configuration.
 */
#include "hardware_db/HardwareDb.h"

#include "entry/EntryProgram.h"
#include "hardware_db/HardwareConfig.h"

namespace hardware_db {

int RunHardwareDb() { return entry::RunEntryProgram(HardwareConfig()); }

}  // namespace hardware_db
