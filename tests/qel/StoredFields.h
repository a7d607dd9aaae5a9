// The records a data set holds, some fields of each, for the import tests
// to compare with what they expect.
#pragma once

#include <string>
#include <vector>

#include "database/ReadPass.h"
#include "platform/Cp437Text.h"
#include "records/DatabaseLayout.h"
#include "tests/entry/E2eSupport.h"

namespace qeltest {

// For each record in use, in data-file order, the fields named in `names`
// as UTF-8, joined by "|".
inline std::vector<std::string> StoredFields(const std::string& dir, const records::DatabaseLayout& db,
                                             const std::vector<std::string>& names) {
  std::vector<std::string> rows;
  entry_test::InDirectory(dir, [&] {
    if (!database::DatabasePresent(db)) return;
    database::ForEachRecord(db, database::RecordOrder::kDataFile, [&](std::int32_t, const std::uint8_t* record) {
      std::string row;
      for (const std::string& name : names) {
        for (const records::Field& field : db.Fields) {
          if (field.Name != name) continue;
          row += (&name == &names.front() ? "" : "|") +
                 platform::Cp437ToUtf8(records::FieldText(record, field));
        }
      }
      rows.push_back(row);
    });
  });
  return rows;
}

}  // namespace qeltest
