// Undoing one journaled change: the record put back as it was before the
// entry, all or nothing, and itself journaled (an update back is a
// "revert" entry naming it; an add undone is a delete, a delete undone an
// undelete, or an add when its slot was reused since).
#pragma once

#include <cstdint>
#include <string>

#include "records/DatabaseLayout.h"

namespace tools {

// Reverts entry `seq` of `layout`'s journal. Refused (false with the reason,
// nothing changed) when journaling is off, when there is no such entry, when
// it changed no record or was not made, when the record is no longer as the
// entry left it or a later entry changed it (unless `force`), or when the
// code it had is now another record's. `done` says what was done. The
// caller holds the writer lock.
bool Revert(const records::DatabaseLayout& layout, std::int64_t seq, bool force, std::string& done,
            std::string& error);

}  // namespace tools
