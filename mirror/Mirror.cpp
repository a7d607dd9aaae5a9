#include "mirror/Mirror.h"

#include <ostream>
#include <unordered_map>
#include <unordered_set>

#include "database/ReadPass.h"
#include "mirror/HistoryMirror.h"
#include "mirror/RowFingerprint.h"
#include "platform/Cp437Text.h"
#include "tools/RecordText.h"

namespace mirror {

namespace {

// Every sync takes this transaction-level advisory lock, so that two syncs
// never create the tables at once nor work on one site together.
constexpr const char* kSyncLockKey = "5326156, 1";

// COPY is sent in pieces of about this size.
constexpr std::size_t kCopyChunk = 1 << 20;

std::string Joined(const MirrorTable& table, const std::string& prefix) {
  std::string text;
  for (const MirrorColumn& column : table.Columns) text += (text.empty() ? "" : ", ") + prefix + column.Name;
  return text;
}

std::string StageName(const MirrorTable& table) { return table.Name + "_stage"; }

// Each code page 437 byte as a field of COPY's text form takes it: its
// UTF-8, escaped. Made once from the conversions themselves, so that a
// field turned byte by byte reads exactly as the whole field would.
class CopyTextOfByte {
 public:
  CopyTextOfByte() {
    for (int code = 0; code < 256; ++code) {
      const char byte = static_cast<char>(code);
      AppendCopyField(text_[code], platform::Cp437ToUtf8(std::string_view(&byte, 1)));
    }
  }
  // Appends the field's text (code page 437) to `row`: runs of plain
  // characters as they are, the others from the table.
  void Append(std::string& row, std::string_view cp437) const {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < cp437.size(); ++i) {
      const auto code = static_cast<std::uint8_t>(cp437[i]);
      if (code >= 32 && code < 127 && code != '\\') continue;
      row.append(cp437.data() + plain, i - plain);
      row += text_[code];
      plain = i + 1;
    }
    row.append(cp437.data() + plain, cp437.size() - plain);
  }

 private:
  std::string text_[256];
};

// The record's columns in COPY order, tab between them.
void AppendColumns(const MirrorTable& table, const std::uint8_t* record, std::string& rows) {
  static const CopyTextOfByte copyText;
  bool first = true;
  for (const MirrorColumn& column : table.Columns) {
    if (!first) rows += '\t';
    first = false;
    const std::string_view text = records::FieldText(record, *column.Field);
    std::optional<std::string> value;
    switch (column.Kind) {
      case records::ValueKind::kText: copyText.Append(rows, text); continue;
      case records::ValueKind::kDate: value = records::DateValue(text); break;
      case records::ValueKind::kCost: value = records::CostValue(text); break;
    }
    if (value) {
      AppendCopyField(rows, *value);
    } else {
      rows += "\\N";
    }
  }
}

// Rows for one COPY ... FROM STDIN, sent in pieces; the COPY (and the
// statement that prepares its table) starts with the first row, so that a
// sync that finds nothing to copy sends nothing.
class LazyCopy {
 public:
  LazyCopy(PgSession& session, std::string prepareSql, std::string copySql)
      : session_(session), prepareSql_(std::move(prepareSql)), copySql_(std::move(copySql)) {}

  // Where the next row goes, whole and ended by LF; then RowDone.
  std::string& Rows() {
    if (!started_) {
      if (!prepareSql_.empty()) session_.Exec(prepareSql_);
      session_.CopyBegin(copySql_);
      started_ = true;
    }
    return rows_;
  }
  void RowDone() {
    ++count_;
    if (rows_.size() >= kCopyChunk) {
      session_.CopyRows(rows_);
      rows_.clear();
    }
  }
  // Ends the COPY; the rows sent.
  long End() {
    if (!started_) return 0;
    if (!rows_.empty()) session_.CopyRows(rows_);
    session_.CopyEnd();
    return count_;
  }

 private:
  PgSession& session_;
  std::string prepareSql_, copySql_;
  std::string rows_;
  bool started_ = false;
  long count_ = 0;
};

// One row of the site on the server, by its code.
struct ServerRow {
  std::optional<RowFingerprint> Fingerprint;  // none: no sync has compared the row yet
  bool InDataSet = false;                      // a record in use has its code
};
using ServerRows = std::unordered_map<std::string, ServerRow>;

ServerRows RowsOnServer(PgSession& session, const MirrorTable& table, const std::string& site) {
  PgResult result = session.Exec(
      "SELECT " + table.CodeColumn + ", " + kFingerprintColumn + " FROM " + table.Name + " WHERE site = $1", {site});
  ServerRows rows;
  rows.reserve(static_cast<std::size_t>(result.Rows()));
  for (int row = 0; row < result.Rows(); ++row) {
    rows.emplace(result.Text(row, 0),
                 ServerRow{result.IsNull(row, 1) ? std::nullopt : ParseFingerprint(result.Text(row, 1))});
  }
  return rows;
}

// `items` as a text[] literal for a parameter.
std::string ArrayLiteral(const std::vector<std::string>& items) {
  std::string literal = "{";
  for (const std::string& item : items) {
    if (literal.size() > 1) literal += ',';
    literal += '"';
    for (char c : item) {
      if (c == '"' || c == '\\') literal += '\\';
      literal += c;
    }
    literal += '"';
  }
  return literal + "}";
}

// The planner takes a table's size and the spread of its sites from the
// last ANALYZE. After a site's first load, or a sync that rewrote a large
// part of the site's rows or of the table, those figures would mislead the
// next sync's statements and the sites' own queries until autovacuum comes
// round (an unchanged re-sync of a big site once ran for minutes on them).
// Inside the transaction, the figures count its own rows and are kept only
// if it commits. Only the columns the sync's statements select by are
// analysed, which takes a fraction of a full ANALYZE; autovacuum's comes
// later for the rest.
void AnalyseAfterLargeChange(PgSession& session, const MirrorTable& table, long written, long siteRowsBefore) {
  if (written == 0) return;
  const double tableRows = std::stod(
      session.Exec("SELECT reltuples FROM pg_class WHERE oid = $1::regclass", {table.Name}).Text(0, 0));
  if (tableRows < 0 || written * 10.0 >= tableRows || written * 2 >= siteRowsBefore) {
    session.Exec("ANALYZE " + table.Name + " (site, " + table.CodeColumn + ")");
  }
}

// Sends the site's records in use that the server lacks, or holds with
// another fingerprint, to `copy`: straight into the table when `direct`,
// else into the staging table, marked as added or not. Returns how many
// records are in use.
long CopyDifferences(const MirrorTable& table, const SyncRequest& request, bool direct, const std::string& now,
                     ServerRows& server, LazyCopy& copy, std::ostream& notices) {
  const records::Field& code = table.Database->CodeIndex().KeyField;
  std::string site;
  AppendCopyField(site, request.Site);
  std::unordered_set<std::string> seen;
  long records = 0;
  const auto visit = [&](std::int32_t slot, const std::uint8_t* record) {
    if (!seen.emplace(records::FieldText(record, code)).second) {
      notices << "qel sync: record " << slot << " of " << table.Database->DataFileName << " repeats the "
              << code.Name << " " << tools::FieldUtf8(record, code)
              << " of an earlier record; only the first is synced\n";
      return;
    }
    ++records;
    const RowFingerprint fingerprint = FingerprintOf(*table.Database, record);
    bool added = true;
    if (const auto found = server.find(tools::FieldUtf8(record, code)); found != server.end()) {
      found->second.InDataSet = true;
      added = false;
      if (found->second.Fingerprint == fingerprint) return;
    }
    std::string& rows = copy.Rows();
    if (direct) rows += site + '\t';
    AppendColumns(table, record, rows);
    if (direct) rows += '\t' + now;
    rows += '\t';
    AppendCopyFingerprint(rows, fingerprint);
    if (!direct) rows += added ? "\tt" : "\tf";
    rows += '\n';
    copy.RowDone();
  };
  database::ForEachRecord(*table.Database, database::RecordOrder::kDataFile, visit);
  return records;
}

void Mirror(PgSession& session, const MirrorTable& table, const SyncRequest& request, TableChanges& changes,
            std::ostream& notices) {
  ServerRows server = RowsOnServer(session, table, request.Site);
  const long siteRowsBefore = static_cast<long>(server.size());
  const std::string& name = table.Name;
  const std::string stage = StageName(table);

  // A site with no rows in the table yet gets its records copied straight
  // in: there is nothing to compare, and each row is written once.
  if (server.empty() && !request.DryRun) {
    std::string now;
    AppendCopyField(now, session.Exec("SELECT now()").Text(0, 0));
    LazyCopy copy(session, "",
                  "COPY " + name + " (site, " + Joined(table, "") + ", synced_at, " + kFingerprintColumn +
                      ") FROM STDIN");
    changes.Records = CopyDifferences(table, request, true, now, server, copy, notices);
    changes.Added = copy.End();
    AnalyseAfterLargeChange(session, table, changes.Added, 0);
    return;
  }

  std::string columns;
  for (const MirrorColumn& column : table.Columns) {
    columns += (columns.empty() ? "" : ", ") + column.Name + " " + column.Type;
  }
  // The key keeps the joins below on an index whatever the planner thinks
  // of the table's size.
  LazyCopy copy(session,
                "CREATE TEMP TABLE " + stage + " (" + columns + ", " + kFingerprintColumn +
                    " bytea, added boolean NOT NULL, PRIMARY KEY (" + table.CodeColumn + ")) ON COMMIT DROP",
                "COPY " + stage + " (" + Joined(table, "") + ", " + kFingerprintColumn + ", added) FROM STDIN");
  changes.Records = CopyDifferences(table, request, false, "", server, copy, notices);
  const long staged = copy.End();

  const std::string match = "s." + table.CodeColumn + " = t." + table.CodeColumn;
  const bool list = request.DryRun;
  // RETURNING names the code "code" whatever the table calls it.
  const auto returning = [&](const std::string& sql) {
    return list ? sql + " RETURNING t." + table.CodeColumn + " AS code" : sql;
  };
  const auto run = [&](const std::string& sql, char what, const std::vector<std::string>& params) {
    PgResult result = session.Exec(sql, params);
    if (list) {
      for (int row = 0; row < result.Rows(); ++row) changes.Rows.push_back({what, result.Text(row, 0)});
    }
    return result.Affected();
  };

  std::vector<std::string> gone;
  for (const auto& [code, row] : server) {
    if (!row.InDataSet) gone.push_back(code);
  }
  if (!gone.empty()) {
    changes.Removed = run(returning("DELETE FROM " + name + " t WHERE t.site = $1 AND t." + table.CodeColumn +
                                    " = ANY($2::text[])"),
                          '-', {request.Site, ArrayLiteral(gone)});
  }
  if (staged > 0) {
    // A temporary table has no statistics until asked; the joins below need them.
    session.Exec("ANALYZE " + stage);
    const std::string fromStage = " FROM " + stage + " s WHERE t.site = $1 AND NOT s.added AND " + match;
    // A row whose fingerprint differs (or is missing) changes only when a
    // column does; otherwise it only gets the fingerprint.
    changes.Changed = run(returning("UPDATE " + name + " t SET (" + Joined(table, "") + ", synced_at, " +
                                    kFingerprintColumn + ") = ROW(" + Joined(table, "s.") + ", now(), s." +
                                    kFingerprintColumn + ")" + fromStage + " AND ROW(" + Joined(table, "t.") +
                                    ") IS DISTINCT FROM ROW(" + Joined(table, "s.") + ")"),
                          '~', {request.Site});
    changes.Fingerprinted = session
                                .Exec("UPDATE " + name + " t SET " + kFingerprintColumn + " = s." +
                                          kFingerprintColumn + fromStage + " AND t." + kFingerprintColumn +
                                          " IS DISTINCT FROM s." + kFingerprintColumn,
                                      {request.Site})
                                .Affected();
    changes.Added = run(returning("INSERT INTO " + name + " AS t (site, " + Joined(table, "") + ", synced_at, " +
                                  kFingerprintColumn + ") SELECT $1, " + Joined(table, "s.") + ", now(), s." +
                                  kFingerprintColumn + " FROM " + stage + " s WHERE s.added"),
                        '+', {request.Site});
  }
  if (!request.DryRun) AnalyseAfterLargeChange(session, table, changes.Total(), siteRowsBefore);
}

// Who holds the sync lock, in words: "another sync into this database
// (server process 4242 of role site_holloway, from 10.1.2.3, since 02:15:03)".
std::string Holder(PgSession& session) {
  PgResult holder = session.Exec(
      "SELECT a.pid, a.usename, host(a.client_addr), to_char(a.xact_start, 'HH24:MI:SS') "
      "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
      "WHERE l.locktype = 'advisory' AND l.granted AND (l.classid, l.objid, l.objsubid) = (" +
      std::string(kSyncLockKey) +
      ", 2) AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database())");
  std::string words = "another sync into this database";
  if (holder.Rows() == 0) return words;
  words += " (server process " + holder.Text(0, 0) + " of role " + holder.Text(0, 1);
  if (!holder.IsNull(0, 2)) words += ", from " + holder.Text(0, 2);
  if (!holder.IsNull(0, 3)) words += ", since " + holder.Text(0, 3);
  return words + ")";
}

// This sync's turn: at once when no other sync holds it, else after a wait
// that is told of after kWaitNotice and given up after the request's Wait.
void TakeTurn(PgSession& session, const SyncRequest& request, std::ostream& notices) {
  if (session.Exec("SELECT pg_try_advisory_xact_lock(" + std::string(kSyncLockKey) + ")").Text(0, 0) == "t") return;
  const std::string holder = Holder(session);
  const std::string bound = std::to_string(request.Wait.count()) + " s";
  const Patience patience{kWaitNotice,
                          [&] {
                            notices << "qel sync: waiting for " << holder << " to finish; giving up after " << bound
                                    << " (--wait)\n";
                          },
                          request.Wait};
  if (!session.ExecPatiently("SELECT pg_advisory_xact_lock(" + std::string(kSyncLockKey) + ")", {}, patience)) {
    throw SyncBusy("gave up after " + bound + " waiting for " + holder + " to finish (--wait " +
                   std::to_string(request.Wait.count()) + ")");
  }
}

}  // namespace

bool SyncOutcome::Changed() const {
  if (NewSite || !PreviousDataSet.empty() || HistoryEntries > 0) return true;
  for (const TableChanges& table : Tables) {
    if (table.Total() > 0) return true;
  }
  return false;
}

bool SyncOutcome::Wrote() const {
  for (const TableChanges& table : Tables) {
    if (table.Fingerprinted > 0) return true;
  }
  return Changed();
}

SyncOutcome Sync(PgSession& session, const SyncRequest& request, std::ostream& notices) {
  SyncOutcome outcome;
  session.Exec("BEGIN");
  TakeTurn(session, request, notices);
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
  outcome.HistoryEntries = MirrorHistory(session, request.Site);

  if (outcome.NewSite) {
    session.Exec("INSERT INTO qel_sites VALUES ($1, $2, now())", {request.Site, request.DataSet});
  } else if (outcome.Changed()) {
    session.Exec("UPDATE qel_sites SET data_set = $2, synced_at = now() WHERE site = $1",
                 {request.Site, request.DataSet});
  }
  session.Exec(request.DryRun || !outcome.Wrote() ? "ROLLBACK" : "COMMIT");
  return outcome;
}

}  // namespace mirror
