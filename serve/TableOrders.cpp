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
  std::shared_ptr<const TableOrder> Order;
};

KeptOrder& KeptFor(const records::DatabaseLayout& db, const TableColumn& column) {
  static std::mutex mutex;
  static std::map<std::pair<const records::DatabaseLayout*, const TableColumn*>, KeptOrder> kept;
  std::lock_guard<std::mutex> hold(mutex);
  return kept[{&db, &column}];  // a std::map's elements stay where they are
}

TableOrder MakeOrder(const records::DatabaseLayout& db, const TableColumn& column) {
  SortedWindow window;
  std::string key;
  std::int32_t last = 0;
  database::ForEachRecord(db, database::RecordOrder::kDataFile, [&](std::int32_t slot, const std::uint8_t* record) {
    SortKey(column, record, key);
    window.Add(key, slot);
    last = slot;
  });
  TableOrder order;
  order.Slots = window.Rows(0, window.Size(), false);
  order.Places.assign(static_cast<std::size_t>(last) + 1, -1);
  for (std::size_t place = 0; place < order.Slots.size(); ++place) {
    order.Places[static_cast<std::size_t>(order.Slots[place])] = static_cast<std::int32_t>(place);
  }
  return order;
}

}  // namespace

std::shared_ptr<const TableOrder> WholeOrder(const records::DatabaseLayout& db, const TableColumn& column) {
  KeptOrder& kept = KeptFor(db, column);
  std::lock_guard<std::mutex> hold(kept.Making);
  // Taken before the pass: a change during it leaves the next stamp different.
  const FileStamp now = FileStamp::Of(db.DataFileName);
  if (!kept.Order || now != kept.Stamp || !kept.Stamp.Settled()) {
    kept.Order = nullptr;  // the old order's memory back before the new one is made
    kept.Order = std::make_shared<const TableOrder>(MakeOrder(db, column));
    kept.Stamp = now;
  }
  return kept.Order;
}

}  // namespace serve
