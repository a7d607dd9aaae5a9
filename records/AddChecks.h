// What Add requires of a new record before it stores it, check by check in
// the order they are made, with the message the entry program shows when
// one fails. The entry programs' Add and qel import make exactly these
// checks.
#pragma once

#include <span>

#include "records/AddCheck.h"

namespace records {

// The tables each layout carries as its AddChecks (DatabaseLayout.h).
std::span<const AddCheck> SoftwareAddChecks();
std::span<const AddCheck> HardwareAddChecks();

}  // namespace records
