// The menus of the entry programs. The main, browse and listing-target menus
// are the same in both programs; the listing-order menu comes from the
// program's configuration. Labels are cut to the program's label length.
#pragma once

#include <cstdint>

#include "entry/EntryConfig.h"
#include "toolkit/MenuBar.h"

namespace entry {

toolkit::MenuTable BuildMainMenu(std::uint8_t labelLength);
toolkit::MenuTable BuildBrowseMenu(std::uint8_t labelLength);
toolkit::MenuTable BuildListTargetMenu(std::uint8_t labelLength);
toolkit::MenuTable BuildListOrderMenu(const EntryConfig& config);

// Item numbers the code acts on.
namespace main_item {
constexpr std::int16_t kAdd = 1, kFind = 2, kList = 3, kQuit = 4;
}
namespace browse_item {
constexpr std::int16_t kUpdate = 1, kDelete = 2, kNext = 3, kPrevious = 4, kExit = 5;
}
namespace target_item {
constexpr std::int16_t kScreen = 1, kPrinter = 2, kExit = 3;
}
namespace order_item {
constexpr std::int16_t kByCode = 1, kByName = 2, kByAsdp = 3, kUnsorted = 4, kExit = 5;
}

}  // namespace entry
