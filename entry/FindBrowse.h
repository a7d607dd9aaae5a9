// Main-menu Find: the three find prompts, then the browse loop with Update,
// Delete, Next and Previous.
#pragma once

#include <cstdint>

namespace entry {

enum class BrowseOrder { kByCode, kByName };

// Runs the prompts and, when a record was found, the browse loop.
void FindAndBrowse();

}  // namespace entry
