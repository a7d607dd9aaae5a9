// Main-menu Find: the three find prompts, then the browse loop with Update,
// Delete, Next and Previous.
#pragma once

#include <cstdint>

namespace entry {

enum class BrowseOrder { kByCode, kByName };

// Runs the prompts and, when a record was found, the browse loop.
void FindAndBrowse();

// The three prompts. Gives false when the user pressed Esc; otherwise the
// record number found and the order Next and Previous walk.
bool FindRecord(std::int32_t& recordNumber, BrowseOrder& order);

}  // namespace entry
