/*
 * Finds keys by linear probing in a table of entry ids, with the key bytes in one shared buffer.
 */
#include "tools/TextMap.h"

#include <functional>

namespace tools {

std::size_t TextMap::SlotOf(std::string_view key) const {
  const std::size_t mask = table_.size() - 1;
  for (std::size_t slot = std::hash<std::string_view>{}(key) & mask;; slot = (slot + 1) & mask) {
    if (table_[slot] == kNone || Key(table_[slot]) == key) return slot;
  }
}

TextMap::Id TextMap::Find(std::string_view key) const {
  return table_.empty() ? kNone : table_[SlotOf(key)];
}

TextMap::Id TextMap::Emplace(std::string_view key, std::int64_t value) {
  // Growing comes before SlotOf, since it moves slots, and it leaves empty ones for the probe to
  // stop at. With 64 slots the 33rd entry gives 66 > 64 and doubles the table.
  if (2 * (entries_.size() + 1) > table_.size()) Grow();
  const std::size_t slot = SlotOf(key);
  if (table_[slot] != kNone) return table_[slot];
  const auto id = static_cast<Id>(entries_.size());
  entries_.push_back({keys_.size(), static_cast<std::uint32_t>(key.size()), value});
  keys_.append(key);
  table_[slot] = id;
  return id;
}

void TextMap::Grow() {
  table_.assign(table_.empty() ? 64 : table_.size() * 2, kNone);
  for (Id id = 0; id < entries_.size(); ++id) table_[SlotOf(Key(id))] = id;
}

}  // namespace tools
