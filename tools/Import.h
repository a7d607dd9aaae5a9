// Importing the rows of a file (CSV as spreadsheets write it, or the JSON
// lines export writes) as records of one database, all or nothing. Every
// row goes through the checks of Add (records/AddChecks.h, the entry
// programs' own table), its derived fields are computed as Add computes
// them, and with `Update` a row whose code is stored changes that record
// (fields without a column keep their values; only the indexes whose key
// changed are re-keyed, as Update does).
//
// Writing goes to copies of the four files beside them, record by record
// as the rows are checked, which then replace the four together
// (database/StagedDatabase.h): a crash or kill at any moment leaves the
// old records or the new ones once the next writer has started. Memory:
// the file's rows (CsvRows.h), the codes and serial numbers the checks
// compare with, and the staging's bounded index sorts; never the records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/StagedDatabase.h"
#include "records/DatabaseLayout.h"
#include "tools/CsvRows.h"
#include "tools/FaultList.h"

namespace tools {

enum class DateOrder { kMonthFirst, kDayFirst };

struct ImportOptions {
  bool Update = false;                // a row whose code is stored changes that record
  bool IgnoreUnknownColumns = false;  // a column that names no field is left out, not a fault
  bool Transliterate = false;         // ø as o, € as EUR, ... instead of a fault
  bool StrictValues = false;          // a date or cost the sync cannot read is a fault
  bool Strict = false;                // the quality warnings are faults
  bool AcceptReformatted = false;     // a value only written another way is stored as written
  bool FromSpreadsheetCsv = true;     // cells may carry export's formula guard
  bool ListRows = false;              // fill ImportPlan::RowLines (a dry run)
  DateOrder SlashDates = DateOrder::kMonthFirst;
};

// What the rows do to the database, with what was found on the way.
struct ImportPlan {
  long Added = 0;    // new records
  long Updated = 0;  // stored records changed
  // Why the staged copies could not be started (nothing can be written).
  std::string StageError;
  // "line L, column C (NAME): reason". Nothing may be written while there
  // is any.
  FaultList Faults;
  // What the user should know that does not stop the import, in the same
  // form.
  FaultList Warnings;
  // What each row does, with ListRows: "+ CODE", "~ CODE FIELD: old → new",
  // "= CODE".
  std::vector<std::string> RowLines;
  // Values kept as stored because the file has them only written another
  // way (without AcceptReformatted): "line L, column C (NAME): old → new".
  std::vector<std::string> Reformatted;
  // Which faults a hint of the command line would help with.
  bool NotUtf8 = false;           // --encoding
  bool NoCodePage437Code = false; // --transliterate
  long EmptyRows = 0;  // rows whose cells are all empty, skipped
  long Unchanged = 0;  // rows that would change nothing in the stored record
  std::vector<std::string> IgnoredColumns;  // "column C (\"NAME\")"
  // Per column, how many characters were transliterated: "NAME: N".
  std::vector<std::string> Transliterated;
};

// A column name as matched against the field names: letters and digits
// only, in upper case, so that "Dept Ser Num", "dept_ser_num" (the sync
// tables' column) and "DEPT SER NUM:" (the form's label) are one name.
std::string MatchedName(std::string_view name);

// The database whose columns `header` names (its code column), or null
// when it names both or neither.
const records::DatabaseLayout* DatabaseForHeader(const std::vector<std::string>& header);

// Checks every row of `rows` (the first is the header) against the database
// in the current directory. With `staged` (not yet open; the caller holds
// the writer lock) the records go into its copies as they are found, until
// the first fault; without (a dry run) nothing is written.
ImportPlan PlanImport(const records::DatabaseLayout& db, const CsvRows& rows, const ImportOptions& options,
                      database::StagedDatabase* staged);

// Puts the staged records in place. Returns false with the reason; the old
// records are then untouched.
bool ApplyImport(const ImportPlan& plan, database::StagedDatabase& staged, std::string& error);

}  // namespace tools
