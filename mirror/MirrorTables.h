// The tables qel sync keeps on a PostgreSQL server, made from the record
// layouts: one per database (a text column per field, a typed column beside
// each date and cost field, the site, the time of the sync that last wrote
// the row and the row's fingerprint; the key is the site and the record's
// code), the sites with the data set each one is synced from, and the
// version of these tables.
//
//   qel_schema    version integer, one row: kSchemaVersion
//   qel_sites     site text (the key), data_set text, synced_at timestamptz
//   qel_software  site text, one text column per field (dept_ser_num, ...),
//   qel_hardware  typed ones (todays_date_value date, total_cost_value
//                 numeric(12,2), NULL where the text reads as none),
//                 synced_at timestamptz, row_fingerprint bytea (RowFingerprint.h;
//                 NULL until a sync has compared the row); key (site, code field)
//
// Sites' own queries read these tables: a later version only adds columns,
// and converts the tables of an earlier one in place.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "mirror/PgSession.h"
#include "records/DatabaseLayout.h"
#include "records/FieldValues.h"

namespace mirror {

// The version of the tables this qel writes; a later release that changes
// them raises it and converts older tables. Version 2 added row_fingerprint.
constexpr int kSchemaVersion = 2;

// The column of each row's fingerprint.
inline constexpr const char* kFingerprintColumn = "row_fingerprint";

struct MirrorColumn {
  std::string Name;              // e.g. "dept_ser_num", "total_cost_value"
  std::string Type;              // as the server names it: "text", "date", "numeric(12,2)"
  const records::Field* Field;   // the field it is made from
  records::ValueKind Kind;       // kText for the field's text itself
};

struct MirrorTable {
  const records::DatabaseLayout* Database;
  std::string Name;                   // "qel_software", "qel_hardware"
  std::vector<MirrorColumn> Columns;  // what a row carries from the record, in COPY order
  std::string CodeColumn;             // the code index's field: with the site, the key
  std::string DepartmentColumn;       // with the site, indexed
};

// The software table, then the hardware one.
const std::vector<MirrorTable>& MirrorTables();

// The column of a field: its name in lower case, spaces as underscores.
std::string ColumnName(const records::Field& field);

// The tables on the server are not the ones this qel keeps.
class SchemaConflict : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Inside the sync's transaction: creates the tables (and the index on site
// and department) that are not there yet, converts those of an earlier
// version, and checks them. Throws SchemaConflict, saying which table and
// how it differs, for a table with other columns or of a later version.
void PrepareTables(PgSession& session);

}  // namespace mirror
