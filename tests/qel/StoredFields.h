// The records a data set holds, some fields of each, for the import tests
// to compare with what they expect; and the table of import cases they run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/ReadPass.h"
#include "platform/Cp437Text.h"
#include "records/DatabaseLayout.h"
#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "tests/support/WholeFiles.h"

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

// One `qel import in.csv ARGS…` and all it must give: the exit status, both
// outputs exactly, and the fields shown of each record afterwards (in data
// file order). A refused import must leave the directory as it was.
struct ImportCase {
  std::string name;
  std::string content;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  std::vector<std::string> stored;
};

// Runs each case on a fresh data set made by `makeDataSet` (which gives its
// directory), showing the software fields `shown`.
inline void RunImportCases(const std::vector<ImportCase>& cases, const std::function<std::string()>& makeDataSet,
                           const std::vector<std::string>& shown) {
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = makeDataSet();
    test_support::WriteFile(dir + "/in.csv", c.content);
    const auto before = entry_test::DirectoryContents(dir);
    std::vector<std::string> args{"import", "in.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const e2e::RunResult run = Qel(dir, args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    if (c.status != 0) {
      EXPECT_EQ(entry_test::DirectoryContents(dir), before) << "written although refused";
    }
    EXPECT_EQ(StoredFields(dir, records::SoftwareLayout(), shown), c.stored);
  }
}

}  // namespace qeltest
