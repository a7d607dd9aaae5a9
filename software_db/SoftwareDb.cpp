/*
 * Hands the software configuration to the shared entry program and returns its result.
 */
#include "software_db/SoftwareDb.h"

#include "entry/EntryProgram.h"
#include "software_db/SoftwareConfig.h"

namespace software_db {

int RunSoftwareDb() { return entry::RunEntryProgram(SoftwareConfig()); }

}  // namespace software_db
