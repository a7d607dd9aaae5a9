#include "database/KeyOrder.h"

#include <cstdint>
#include <string>

#include "database/ReadPass.h"
#include "repair/EntrySorter.h"

namespace database {

std::vector<std::int32_t> SlotsInKeyOrder(Database& db, const records::IndexLayout& index) {
  // The sort of a repair's index build, its keys compared as integers:
  // held in memory whatever their number (a reader may have no scratch
  // space), 32 bytes a key.
  repair::EntrySorter sorter(".", SIZE_MAX);
  sorter.Reserve(static_cast<std::size_t>(db.RecordsInUse()));
  std::string key;
  std::int32_t slot = 0;
  PassInPlace(
      db, [&](std::int32_t at) { slot = at; },
      [&](const unsigned char* record) {
        records::AssignKeyOfRecord(index, record, key);
        sorter.Add(key, slot);
      });
  sorter.Finish();
  std::vector<std::int32_t> slots;
  slots.reserve(static_cast<std::size_t>(sorter.Count()));
  keyed::IndexEntry entry;
  while (sorter.Next(&entry)) slots.push_back(entry.Record);
  return slots;
}

}  // namespace database
