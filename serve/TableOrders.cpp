#include "serve/TableOrders.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "database/ReadPass.h"
#include "serve/FileStamp.h"
#include "serve/SortedWindow.h"

namespace serve {

namespace {

struct KeptOrder {
  std::mutex Making;  // held while the order is made anew
  FileStamp Stamp;
  std::shared_ptr<const std::vector<std::int32_t>> Slots;
};

KeptOrder& KeptFor(const records::DatabaseLayout& db, const TableColumn& column) {
  static std::mutex mutex;
  static std::map<std::pair<const records::DatabaseLayout*, const TableColumn*>, KeptOrder> kept;
  std::lock_guard<std::mutex> hold(mutex);
  return kept[{&db, &column}];  // a std::map's elements stay where they are
}

std::vector<std::int32_t> MakeOrder(const records::DatabaseLayout& db, const TableColumn& column) {
  SortedWindow window;
  std::string key;
  database::ForEachRecord(db, database::RecordOrder::kDataFile, [&](std::int32_t slot, const std::uint8_t* record) {
    SortKey(column, record, key);
    window.Add(key, slot);
  });
  return window.Rows(0, window.Size(), false);
}

}  // namespace

std::shared_ptr<const std::vector<std::int32_t>> WholeOrder(const records::DatabaseLayout& db,
                                                            const TableColumn& column) {
  KeptOrder& kept = KeptFor(db, column);
  std::lock_guard<std::mutex> hold(kept.Making);
  // Taken before the pass: a change during it leaves the next stamp different.
  const FileStamp now = FileStamp::Of(db.DataFileName);
  if (!kept.Slots || now != kept.Stamp || !kept.Stamp.Settled()) {
    kept.Slots = nullptr;  // the old order's memory back before the new one is made
    kept.Slots = std::make_shared<const std::vector<std::int32_t>>(MakeOrder(db, column));
    kept.Stamp = now;
  }
  return kept.Slots;
}

}  // namespace serve
