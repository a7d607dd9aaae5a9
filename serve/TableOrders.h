// The records of a whole database in the order of one of its table
// columns (TableColumns.h), kept while the data file stays as it was
// (FileStamp.h): the list of all records is a page of one of these, and a
// record page finds its neighbours in code order in one, so that neither
// reads the whole data file again for every page. An order is made anew,
// by one pass over the data file, when its file changed; pages asked
// meanwhile wait for that one pass. A record changed after its order was
// made is shown as it is now, at its place in the order before.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "records/DatabaseLayout.h"
#include "serve/TableColumns.h"

namespace serve {

struct TableOrder {
  // The slots in use sorted by the column, equal keys in slot order.
  std::vector<std::int32_t> Slots;
  // The place of each slot in Slots (-1: not there), by slot number.
  std::vector<std::int32_t> Places;

  std::int32_t PlaceOf(std::int32_t slot) const {
    return slot >= 0 && static_cast<std::size_t>(slot) < Places.size() ? Places[static_cast<std::size_t>(slot)] : -1;
  }
};

// The order of `db` by `column`; empty when the database is not here. Call
// on a thread with a kit state.
std::shared_ptr<const TableOrder> WholeOrder(const records::DatabaseLayout& db, const TableColumn& column);

}  // namespace serve
