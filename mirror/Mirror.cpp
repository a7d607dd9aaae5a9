#include "mirror/Mirror.h"

#include <ostream>
#include <unordered_set>

#include "platform/Cp437Text.h"
#include "database/ReadPass.h"
#include "tools/RecordText.h"

namespace mirror {

namespace {

// Every sync takes this lock for its transaction, so that two syncs never
// create the tables at once nor work on one site together.
constexpr const char* kSyncLock = "SELECT pg_advisory_xact_lock(5326156, 1)";

// COPY is sent in pieces of about this size.
constexpr std::size_t kCopyChunk = 1 << 20;

std::string Joined(const MirrorTable& table, const std::string& prefix) {
  std::string text;
  for (const MirrorColumn& column : table.Columns) text += (text.empty() ? "" : ", ") + prefix + column.Name;
  return text;
}

std::string StageName(const MirrorTable& table) { return table.Name + "_stage"; }

void AppendRow(const MirrorTable& table, const std::uint8_t* record, std::string& rows) {
  bool first = true;
  for (const MirrorColumn& column : table.Columns) {
    if (!first) rows += '\t';
    first = false;
    const std::string_view text = records::FieldText(record, *column.Field);
    std::optional<std::string> value;
    switch (column.Kind) {
      case records::ValueKind::kText: value = tools::FieldUtf8(record, *column.Field); break;
      case records::ValueKind::kDate: value = records::DateValue(text); break;
      case records::ValueKind::kCost: value = records::CostValue(text); break;
    }
    if (value) {
      AppendCopyField(rows, *value);
    } else {
      rows += "\\N";
    }
  }
  rows += '\n';
}

// Sends the records in use to the COPY `copySql` starts, each row between
// `before` and `after` (COPY text, tabs included); returns how many.
long CopyRecords(PgSession& session, const MirrorTable& table, const std::string& copySql, const std::string& before,
                 const std::string& after, std::ostream& notices) {
  session.CopyBegin(copySql);
  const records::Field& code = table.Database->CodeIndex().KeyField;
  std::unordered_set<std::string> seen;
  std::string rows;
  long count = 0;
  database::ForEachRecord(*table.Database, database::RecordOrder::kDataFile, [&](std::int32_t slot, const std::uint8_t* record) {
    const std::string_view key = records::FieldText(record, code);
    if (!seen.emplace(key).second) {
      notices << "qel sync: record " << slot << " of " << table.Database->DataFileName << " repeats the "
              << code.Name << " " << tools::FieldUtf8(record, code) << " of an earlier record; only the first is synced\n";
      return;
    }
    rows += before;
    AppendRow(table, record, rows);
    rows.insert(rows.size() - 1, after);
    ++count;
    if (rows.size() >= kCopyChunk) {
      session.CopyRows(rows);
      rows.clear();
    }
  });
  if (!rows.empty()) session.CopyRows(rows);
  session.CopyEnd();
  return count;
}

// Copies the records in use into the staging table; returns how many.
long Stage(PgSession& session, const MirrorTable& table, std::ostream& notices) {
  std::string columns;
  for (const MirrorColumn& column : table.Columns) {
    columns += (columns.empty() ? "" : ", ") + column.Name + " " + column.Type;
  }
  session.Exec("CREATE TEMP TABLE " + StageName(table) + " (" + columns + ") ON COMMIT DROP");
  const long count =
      CopyRecords(session, table, "COPY " + StageName(table) + " (" + Joined(table, "") + ") FROM STDIN", "", "",
                  notices);
  // A temporary table has no statistics until asked; the joins below need them.
  session.Exec("ANALYZE " + StageName(table));
  return count;
}

// A site with no rows in the table yet gets its records copied straight in:
// there is nothing to compare, and each row is written once.
bool LoadedDirectly(PgSession& session, const MirrorTable& table, const SyncRequest& request, TableChanges& changes,
                    std::ostream& notices) {
  if (request.DryRun ||
      session.Exec("SELECT 1 FROM " + table.Name + " WHERE site = $1 LIMIT 1", {request.Site}).Rows() > 0) {
    return false;
  }
  std::string site, now;
  AppendCopyField(site, request.Site);
  AppendCopyField(now, session.Exec("SELECT now()").Text(0, 0));
  changes.Records = CopyRecords(session, table,
                                "COPY " + table.Name + " (site, " + Joined(table, "") + ", synced_at) FROM STDIN",
                                site + "\t", "\t" + now, notices);
  changes.Added = changes.Records;
  return true;
}

void Mirror(PgSession& session, const MirrorTable& table, const SyncRequest& request, TableChanges& changes,
            std::ostream& notices) {
  if (LoadedDirectly(session, table, request, changes, notices)) return;
  changes.Records = Stage(session, table, notices);
  const std::string& name = table.Name;
  const std::string stage = StageName(table);
  const std::string match = "s." + table.CodeColumn + " = t." + table.CodeColumn;
  // RETURNING names the code "code" whatever the table calls it.
  const std::string code = " AS code";
  const bool list = request.DryRun;
  const auto returning = [&](const std::string& sql, const std::string& alias) {
    return list ? sql + " RETURNING " + alias + "." + table.CodeColumn + code : sql;
  };
  const auto run = [&](const std::string& sql, char what) {
    PgResult result = session.Exec(sql, {request.Site});
    if (list) {
      for (int row = 0; row < result.Rows(); ++row) changes.Rows.push_back({what, result.Text(row, 0)});
    }
    return result.Affected();
  };
  changes.Removed = run(returning("DELETE FROM " + name + " t WHERE t.site = $1 AND NOT EXISTS (SELECT 1 FROM " +
                                      stage + " s WHERE " + match + ")",
                                  "t"),
                        '-');
  changes.Changed = run(returning("UPDATE " + name + " t SET (" + Joined(table, "") + ", synced_at) = ROW(" +
                                      Joined(table, "s.") + ", now()) FROM " + stage + " s WHERE t.site = $1 AND " +
                                      match + " AND ROW(" + Joined(table, "t.") + ") IS DISTINCT FROM ROW(" +
                                      Joined(table, "s.") + ")",
                                  "t"),
                        '~');
  changes.Added = run(returning("INSERT INTO " + name + " AS t (site, " + Joined(table, "") +
                                    ", synced_at) SELECT $1, " + Joined(table, "s.") + ", now() FROM " + stage +
                                    " s WHERE NOT EXISTS (SELECT 1 FROM " + name + " t WHERE t.site = $1 AND " +
                                    match + ")",
                                "t"),
                      '+');
}

}  // namespace

bool SyncOutcome::Changed() const {
  if (NewSite || !PreviousDataSet.empty()) return true;
  for (const TableChanges& table : Tables) {
    if (table.Total() > 0) return true;
  }
  return false;
}

SyncOutcome Sync(PgSession& session, const SyncRequest& request, std::ostream& notices) {
  SyncOutcome outcome;
  session.Exec("BEGIN");
  session.Exec(kSyncLock);
  PrepareTables(session);

  PgResult site = session.Exec("SELECT data_set FROM qel_sites WHERE site = $1", {request.Site});
  outcome.NewSite = site.Rows() == 0;
  if (!outcome.NewSite && site.Text(0, 0) != request.DataSet) {
    if (!request.SiteGiven) {
      session.Exec("ROLLBACK");
      throw SiteConflict("the site name " + request.Site + " is already used on the server by the data set " +
                         site.Text(0, 0) + "; to sync this data set (" + request.DataSet +
                         ") in its place, give --site \"" + request.Site + "\" on purpose");
    }
    outcome.PreviousDataSet = site.Text(0, 0);
  }

  for (const MirrorTable& table : MirrorTables()) {
    TableChanges& changes = outcome.Tables.emplace_back();
    changes.Table = &table;
    changes.Present = database::DatabasePresent(*table.Database);
    if (changes.Present) Mirror(session, table, request, changes, notices);
  }

  if (outcome.NewSite) {
    session.Exec("INSERT INTO qel_sites VALUES ($1, $2, now())", {request.Site, request.DataSet});
  } else if (outcome.Changed()) {
    session.Exec("UPDATE qel_sites SET data_set = $2, synced_at = now() WHERE site = $1",
                 {request.Site, request.DataSet});
  }
  session.Exec(request.DryRun || !outcome.Changed() ? "ROLLBACK" : "COMMIT");
  return outcome;
}

}  // namespace mirror
