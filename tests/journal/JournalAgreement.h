// What the journal says the records are, against what the data file holds:
// every entry that was made (not marked unmade) replayed from an empty
// database, slot by slot, must give exactly the records in use. Only for a
// database journaled since it was made.
#pragma once

#include <string>
#include <vector>

#include "records/DatabaseLayout.h"

namespace journal_test {

// The differences, one line each; empty when they agree. Also a journal
// that does not verify.
std::vector<std::string> Disagreements(const records::DatabaseLayout& layout, const std::string& directory = ".");

}  // namespace journal_test
