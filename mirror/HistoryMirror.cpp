/*
 * Sends the journal entries a site's server rows lack to qel_history, one database after the
 * other. For each journal it asks the server for the highest entry number stored, then turns every
 * later entry it can decode into tab-separated rows that gather in a buffer and go out in pieces.
 * That query must come before the COPY starts, and the COPY must end before the next database's
 * query, since a connection in COPY mode takes no other statement.
 */
#include "mirror/HistoryMirror.h"

#include "journal/Entry.h"
#include "journal/JournalLines.h"
#include "journal/Maintenance.h"
#include "records/DatabaseLayout.h"

namespace mirror {

namespace {

constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS qel_history (site text NOT NULL, db text NOT NULL, entry bigint NOT NULL, "
    "at timestamptz NOT NULL, user_name text NOT NULL, host text NOT NULL, program text NOT NULL, "
    "action text NOT NULL, code text NOT NULL, slot integer NOT NULL, field text NOT NULL, old text NOT NULL, "
    "new text NOT NULL, PRIMARY KEY (site, db, entry, field))";

// Rows are sent in pieces of about this size.
constexpr std::size_t kPiece = 1 << 20;

// The head holds the ten columns up to slot, escaped once per entry and already ending in a tab;
// field, old and new complete the thirteen the COPY names.
void AppendRow(std::string& rows, const std::string& head, const journal::FieldChange& change) {
  rows += head;
  AppendCopyField(rows, change.Field);
  rows += '\t';
  AppendCopyField(rows, change.Old);
  rows += '\t';
  AppendCopyField(rows, change.New);
  rows += '\n';
}

}  // namespace

long MirrorHistory(PgSession& session, const std::string& site) {
  long sent = -1;
  for (const records::DatabaseLayout* db : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    const std::string file = journal::HistoryFile(*db);
    if (file.empty()) continue;
    if (sent < 0) {
      session.Exec(kCreate);
      sent = 0;
    }
    journal::JournalLines lines;
    if (journal::ReadJournal(file, lines) != 0) throw PgError("the journal " + file + " cannot be read", false);
    PgResult last = session.Exec("SELECT coalesce(max(entry), 0) FROM qel_history WHERE site = $1 AND db = $2",
                                 {site, db->Word});
    // If the server holds entries up to 41, sending resumes at 42; with no rows yet the coalesce
    // gives 0.
    const long long after = std::stoll(last.Text(0, 0));
    std::string rows;
    bool copying = false;
    for (const std::string_view line : lines.Lines) {
      journal::Entry entry;
      std::string error;
      if (!journal::DecodeLine(line, entry, error) || entry.Seq <= after) continue;
      std::string head;
      for (const std::string* text : {&site, &db->Word}) {
        AppendCopyField(head, *text);
        head += '\t';
      }
      head += std::to_string(entry.Seq) + '\t';
      for (const std::string* text : {&entry.Time, &entry.User, &entry.Host, &entry.Program, &entry.Action,
                                      &entry.Code}) {
        AppendCopyField(head, *text);
        head += '\t';
      }
      head += std::to_string(entry.Slot) + '\t';
      // An entry without changes still gets a row, its last three columns empty, so that
      // max(entry) counts it at the next sync.
      if (entry.Changes.empty()) AppendRow(rows, head, {});
      for (const journal::FieldChange& change : entry.Changes) AppendRow(rows, head, change);
      // Counts entries, not rows: one with three changes adds three rows but 1 here.
      ++sent;
      if (!copying) {
        session.CopyBegin("COPY qel_history (site, db, entry, at, user_name, host, program, action, code, slot, "
                          "field, old, new) FROM STDIN");
        copying = true;
      }
      if (rows.size() >= kPiece) {
        session.CopyRows(rows);
        rows.clear();
      }
    }
    if (copying) {
      if (!rows.empty()) session.CopyRows(rows);
      session.CopyEnd();
    }
  }
  return sent;
}

}  // namespace mirror
