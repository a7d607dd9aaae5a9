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

// The slots in use of `db` sorted by `column`, equal keys in slot order;
// empty when the database is not here. Call on a thread with a kit state.
std::shared_ptr<const std::vector<std::int32_t>> WholeOrder(const records::DatabaseLayout& db,
                                                            const TableColumn& column);

}  // namespace serve
