// The bytes the hardware listing sends before every fetched record, chosen by
// the configured printer type: condensed print for types 1, 3 and 6, the
// type-2 and type-4 pitch sequences, nothing for any other type.
#pragma once

#include <string>

namespace hardware_db {

std::string ListingStartSequence(int printerType);

}  // namespace hardware_db
