// The software program's configuration of the entry code.
#pragma once

#include "entry/EntryConfig.h"

namespace software_db {

const entry::EntryConfig& SoftwareConfig();

}  // namespace software_db
