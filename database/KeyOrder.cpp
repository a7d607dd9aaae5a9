#include "database/KeyOrder.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "database/ReadPass.h"

namespace database {

namespace {

// One record's key, as a place in the keys held end to end.
struct KeyOfSlot {
  std::size_t At = 0;
  std::int32_t Slot = 0;
  std::uint8_t Length = 0;
};

}  // namespace

std::vector<std::int32_t> SlotsInKeyOrder(Database& db, const records::IndexLayout& index) {
  std::string keys;  // every key end to end: no string of its own per record
  std::vector<KeyOfSlot> entries;
  std::string key;
  std::int32_t slot = 0;
  PassInPlace(
      db, [&](std::int32_t at) { slot = at; },
      [&](const unsigned char* record) {
        records::AssignKeyOfRecord(index, record, key);
        entries.push_back({keys.size(), slot, static_cast<std::uint8_t>(key.size())});
        keys += key;
      });
  const auto keyOf = [&keys](const KeyOfSlot& e) { return std::string_view(keys).substr(e.At, e.Length); };
  // A string_view compares its characters as unsigned bytes, the shorter of
  // two keys that agree first: the index's key order.
  std::sort(entries.begin(), entries.end(), [&](const KeyOfSlot& a, const KeyOfSlot& b) {
    const int byKey = keyOf(a).compare(keyOf(b));
    return byKey != 0 ? byKey < 0 : a.Slot < b.Slot;
  });
  std::vector<std::int32_t> slots;
  slots.reserve(entries.size());
  for (const KeyOfSlot& e : entries) slots.push_back(e.Slot);
  return slots;
}

}  // namespace database
