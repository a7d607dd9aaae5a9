// The hardware program's configuration of the entry code.
#pragma once

#include "entry/EntryConfig.h"

namespace hardware_db {

const entry::EntryConfig& HardwareConfig();

}  // namespace hardware_db
