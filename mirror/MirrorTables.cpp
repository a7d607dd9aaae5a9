/*
 * Derives the server's tables from the database layouts and brings the server's schema to that
 * shape before a sync uses it. The table descriptions built here serve both the schema work and
 * the statements that later fill the tables. Preparation reads the stored schema version first,
 * converts version 1 tables if it finds them, and only then compares each table's columns with the
 * expected ones. A missing table is created, a matching one is left alone, and one that differs
 * stops the sync with a SchemaConflict.
 */
#include "mirror/MirrorTables.h"

#include <algorithm>
#include <set>
#include <utility>

#include "tools/RecordText.h"

namespace mirror {

namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;  // name, type

// Each column keeps a pointer to its field in the layout, so the layout must outlive the table.
// The order of Columns matters: rows are written in it and the column lists of the COPY statements
// are joined from it.
MirrorTable MakeTable(const records::DatabaseLayout& db) {
  MirrorTable table{&db, "qel_" + db.Word, {}, ColumnName(db.CodeIndex().KeyField),
                    ColumnName(db.NameIndex().KeyField)};
  for (const records::Field& field : db.Fields) {
    table.Columns.push_back({ColumnName(field), "text", &field, records::ValueKind::kText});
  }
  // Date and cost fields get a second column read from the same field, after all the text ones: a
  // date field DATE gives "date" as text and "date_value" as date. The text column keeps what was
  // typed even where it reads as no date.
  for (const records::Field& field : db.Fields) {
    const records::ValueKind kind = records::KindOf(field);
    if (kind == records::ValueKind::kText) continue;
    table.Columns.push_back({ColumnName(field) + "_value",
                             kind == records::ValueKind::kDate ? "date" : "numeric(12,2)", &field, kind});
  }
  return table;
}

// Every column of a table as the server should have it in `version`.
Columns ExpectedColumns(const MirrorTable& table, int version = kSchemaVersion) {
  Columns columns = {{"site", "text"}};
  for (const MirrorColumn& column : table.Columns) columns.emplace_back(column.Name, column.Type);
  // Types are spelled as format_type reports them, because CheckTable compares the strings;
  // "timestamptz" here would never match.
  columns.emplace_back("synced_at", "timestamp with time zone");
  if (version >= 2) columns.emplace_back(kFingerprintColumn, "bytea");
  return columns;
}

const Columns kSites = {{"site", "text"}, {"data_set", "text"}, {"synced_at", "timestamp with time zone"}};
const Columns kSchema = {{"version", "integer"}};

// Each column ends in a comma, so `tail` must be a table constraint and cannot be empty.
std::string Definition(const Columns& columns, const std::string& tail) {
  std::string sql = " (";
  // Only the typed columns may be empty (NULL where the text reads as no
  // date or amount), and the fingerprint of a row no sync has compared yet.
  for (const auto& [name, type] : columns) {
    const bool mayBeEmpty = type == "date" || type.starts_with("numeric") || type == "bytea";
    sql += name + " " + type + (mayBeEmpty ? ", " : " NOT NULL, ");
  }
  return sql + tail + ")";
}

// The columns of `name` on the server (empty when there is no such table).
Columns ColumnsOnServer(PgSession& session, const std::string& name) {
  // to_regclass gives NULL for an unknown name, which selects no rows instead of raising an error
  // that would abort the transaction. System columns (attnum below 1) and dropped ones are left
  // out.
  PgResult result = session.Exec(
      "SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute "
      "WHERE attrelid = to_regclass($1) AND attnum > 0 AND NOT attisdropped ORDER BY attnum",
      {name});
  Columns columns;
  for (int row = 0; row < result.Rows(); ++row) columns.emplace_back(result.Text(row, 0), result.Text(row, 1));
  return columns;
}

std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// True when the table is there, with the expected columns; false when it is
// not there; SchemaConflict otherwise.
bool CheckTable(PgSession& session, const std::string& name, const Columns& expected) {
  const Columns found = ColumnsOnServer(session, name);
  if (found.empty()) return false;
  // Name and type are compared as a pair and order plays no part. A column of the wrong type
  // therefore shows up in both lists: synced_at held as date is reported as without "synced_at
  // timestamp with time zone" and with "synced_at date".
  const std::set<std::pair<std::string, std::string>> want(expected.begin(), expected.end());
  const std::set<std::pair<std::string, std::string>> have(found.begin(), found.end());
  std::vector<std::string> missing, other;
  for (const auto& [column, type] : want) {
    if (!have.contains({column, type})) missing.push_back(column + " " + type);
  }
  for (const auto& [column, type] : have) {
    if (!want.contains({column, type})) other.push_back(column + " " + type);
  }
  if (missing.empty() && other.empty()) return true;
  std::string detail;
  if (!missing.empty()) detail += "without " + Listed(missing);
  if (!other.empty()) detail += (detail.empty() ? "" : "; ") + std::string("with ") + Listed(other);
  throw SchemaConflict("the table " + name + " on the server has other columns than qel sync keeps there (" +
                       detail + "); rename or drop it, or sync into another database or schema");
}

}  // namespace

// "SERIAL NO" becomes "serial_no". Lower case matters because the names go into SQL unquoted,
// where PostgreSQL folds them, and must equal the attname read back.
std::string ColumnName(const records::Field& field) {
  std::string name;
  for (char c : field.Name) name += c == ' ' ? '_' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  return name;
}

// Built at the first call and kept until the program ends, so callers may hold pointers to its
// elements, as Sync does in its outcome.
const std::vector<MirrorTable>& MirrorTables() {
  static const std::vector<MirrorTable> tables = {MakeTable(records::SoftwareLayout()),
                                                  MakeTable(records::HardwareLayout())};
  return tables;
}

// Version 1 had no row_fingerprint: the column is added, empty, which the
// server does without rewriting the table; each row gets its fingerprint
// from the next sync of its site.
void ConvertFromVersion1(PgSession& session) {
  for (const MirrorTable& table : MirrorTables()) {
    // Checked against the version 1 columns, so a table altered otherwise raises SchemaConflict. A
    // missing table is passed over here; PrepareTables creates it afterwards in the current form.
    if (CheckTable(session, table.Name, ExpectedColumns(table, 1))) {
      session.Exec("ALTER TABLE " + table.Name + " ADD COLUMN " + kFingerprintColumn + " bytea");
    }
  }
  session.Exec("UPDATE qel_schema SET version = " + std::to_string(kSchemaVersion));
}

// Sync calls this inside its transaction and after taking the lock, so a failure halfway undoes
// the tables already made or converted. The version comes first because a version 1 table would
// fail the check against the current columns further down.
void PrepareTables(PgSession& session) {
  if (CheckTable(session, "qel_schema", kSchema)) {
    PgResult version = session.Exec("SELECT max(version) FROM qel_schema");
    // max over an empty qel_schema is NULL; it is read as 0, which the table's CHECK rules out as
    // a stored version, and so ends in the conflict below.
    const int found = version.IsNull(0, 0) ? 0 : std::stoi(version.Text(0, 0));
    if (found == 1) {
      ConvertFromVersion1(session);
    } else if (found != kSchemaVersion) {
      throw SchemaConflict("the tables on the server are of version " + std::to_string(found) +
                           " (qel_schema), and this qel keeps version " + std::to_string(kSchemaVersion) +
                           (found > kSchemaVersion ? ": a later qel keeps them now" : ""));
    }
  } else {
    session.Exec("CREATE TABLE qel_schema" + Definition(kSchema, "CHECK (version > 0)"));
    session.Exec("INSERT INTO qel_schema VALUES (" + std::to_string(kSchemaVersion) + ")");
  }
  if (!CheckTable(session, "qel_sites", kSites)) {
    session.Exec("CREATE TABLE qel_sites" + Definition(kSites, "PRIMARY KEY (site)"));
  }
  for (const MirrorTable& table : MirrorTables()) {
    if (CheckTable(session, table.Name, ExpectedColumns(table))) continue;
    // The key starts with the site, so two sites may hold the same code while one site may not
    // hold it twice.
    session.Exec("CREATE TABLE " + table.Name +
                 Definition(ExpectedColumns(table), "PRIMARY KEY (site, " + table.CodeColumn + ")"));
    session.Exec("CREATE INDEX " + table.Name + "_site_department ON " + table.Name + " (site, " +
                 table.DepartmentColumn + ")");
  }
}

}  // namespace mirror
