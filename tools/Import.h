// Importing the rows of a CSV file as records of one database, all or
// nothing. Every row goes through the checks of Add (records/AddChecks.h,
// the entry programs' own table), its derived fields are computed as Add
// computes them, and with `update` a row whose code is stored changes that
// record (fields without a column keep their values; only the indexes whose
// key changed are re-keyed, as Update does).
//
// Writing goes to copies of the four files beside them, which then replace
// the four together (database/StagedChanges.h): a crash or kill at any
// moment leaves the old records or the new ones once the next writer has
// started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/StagedChanges.h"
#include "tools/CsvReader.h"
#include "records/DatabaseLayout.h"

namespace tools {

// The rows as changes to the database: complete new records, and updates
// of stored ones (each as it is to be stored).
struct ImportPlan : database::StagedChanges {
  // One line per fault: "line L, column C (NAME): reason". Nothing may be
  // written while there is any.
  std::vector<std::string> Problems;
};

// The database whose columns `header` names (its code column), or null
// when it names both or neither.
const records::DatabaseLayout* DatabaseForHeader(const std::vector<std::string>& header);

// Checks every row of `rows` (the first is the header) against the database
// in the current directory.
ImportPlan PlanImport(const records::DatabaseLayout& db, const std::vector<CsvRow>& rows, bool update);

// Writes the plan; the caller holds the database's writer lock. Returns
// false with the reason; the old records are then untouched.
bool ApplyImport(const records::DatabaseLayout& db, const ImportPlan& plan, std::string& error);

}  // namespace tools
