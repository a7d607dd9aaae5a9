/*
 * Runs the shared entry program with the software inventory's configuration.
 */
#include "software_db/SoftwareDb.h"

#include "entry/EntryProgram.h"
#include "software_db/SoftwareConfig.h"

namespace software {

int RunSoftwareDb() { return entry::RunEntryProgram(SoftwareConfig()); }

}  // namespace software
