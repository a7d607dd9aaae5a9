/*
 * Builds the four menu tables that ResetProgramState stores for a run. Three have their items
 * written here and vary between programs only in label length; the listing-order items come from
 * the configuration. Items are acted on by number, counted from 1, so the order of the rows must
 * match the constants in Menus.h: Delete is the second browse row because kDelete is 2.
 */
#include "entry/Menus.h"

#include <stdexcept>

namespace entry {

toolkit::MenuTable BuildMainMenu(std::uint8_t labelLength) {
  return toolkit::MakeMenu(labelLength,
                           {{12, "Add", "Add a new record to the database"},
                            {28, "Find", "Search for a record on a code or name"},
                            {44, "List", "List qel records to the screen or the printer"},
                            {60, "Quit", "Quit the program"}});
}

toolkit::MenuTable BuildBrowseMenu(std::uint8_t labelLength) {
  return toolkit::MakeMenu(labelLength,
                           {{8, "Update", "Change fields in this record"},
                            {20, "Delete", "Delete this record"},
                            {32, "Next", "Retrieve the Next record"},
                            {44, "Previous", "Retrieve the Previous record"},
                            {60, "Exit", "Exit to the previous menu"}});
}

toolkit::MenuTable BuildListTargetMenu(std::uint8_t labelLength) {
  return toolkit::MakeMenu(labelLength,
                           {{10, "Screen", "Send list of records to the screen"},
                            {30, "Printer", "Send list of records to the printer"},
                            {50, "Exit", "Exit to the previous menu"}});
}

toolkit::MenuTable BuildListOrderMenu(const EntryConfig& config) {
  // MakeMenu takes an initializer list; the configured items are exactly five.
  const auto& items = config.ListOrderItems;
  // Checked before the indexing below: items[4] on a shorter list would be undefined behavior, and
  // a sixth item would be dropped silently.
  if (items.size() != 5) throw std::logic_error("ListOrderItems must hold five items");
  return toolkit::MakeMenu(config.MenuLabelLength,
                           {items[0], items[1], items[2], items[3], items[4]});
}

}  // namespace entry
