// What the start-up check of an entry program tells about a repair: one
// line for the error line, and the details for the database's recovery log
// beside the data (DatabaseLayout::RecoveryLogName), so that the user sees
// one notice instead of one per file.
#pragma once

#include <string>

#include "records/DatabaseLayout.h"
#include "repair/DatabaseCheck.h"

namespace repair {

// The longest notice the error line shows: " Error: ", the notice and a
// blank must end by column 79 (a write to column 80 of row 25 would scroll
// the screen).
constexpr std::size_t kNoticeWidth = 70;

// One line of at most kNoticeWidth characters naming what was repaired and
// whether any record was lost, e.g.
//   "Unclean end repaired: free chain and 3 indexes rebuilt, no record lost"
// `uncleanEnd` false: the repair was for a partial last record found at a
// start after a clean end.
std::string RecoveryNotice(const DatabaseCheck& check, const RepairResult& repaired,
                           bool uncleanEnd);

// The recovery log's text (CR LF line ends): when, why, every problem found,
// every file repaired, the backups written and what could not be done.
std::string RecoveryLogText(const records::DatabaseLayout& layout, const DatabaseCheck& check,
                            const RepairResult& repaired, bool uncleanEnd);

// Replaces the recovery log of `layout` with RecoveryLogText. A log that
// cannot be written does not stop the program: 0 or the file service's code.
int WriteRecoveryLog(const records::DatabaseLayout& layout, const DatabaseCheck& check,
                     const RepairResult& repaired, bool uncleanEnd);

}  // namespace repair
