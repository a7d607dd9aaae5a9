// A writer that changes a journaled database through the Database layer,
// as the entry programs do (start-up recovery, open or make the four files,
// add, update and delete, a flush every fifth change, close, clean finish),
// with a seeded random choice of changes. Progress lines: "R" after the
// start-up, "E" after each change, "Q" at the clean end.
#pragma once

#include <functional>
#include <string>

#include "records/DatabaseLayout.h"

namespace journal_test {

int RunJournalWorkload(const records::DatabaseLayout& layout, unsigned seed, int changes, const std::string& prefix,
                       const std::function<void(const std::string&)>& progress);

}  // namespace journal_test
