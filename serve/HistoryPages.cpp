/*
 * Renders journal entries as an HTML table, either one record's history or the latest changes
 * across the databases. Both paths pair each entry with its database and hand the list to one
 * table builder, which keeps the order it is given. A database whose history file name is empty
 * contributes nothing.
 */
#include "serve/HistoryPages.h"

#include <algorithm>

#include "journal/CodeIndex.h"
#include "journal/JournalLines.h"
#include "journal/Maintenance.h"
#include "serve/Html.h"
#include "serve/PageParts.h"
#include "tools/DataSetFiles.h"

namespace serve {

namespace {

// Db is borrowed, so the layout must outlive the row; Rows prints its Word before the entry's
// number.
struct Shown {
  const records::DatabaseLayout* Db;
  journal::Entry Entry;
};

// withCode steers the heading and the cells alike: seven columns with it, six without. The two
// tests must stay in step.
std::string Rows(const std::vector<Shown>& shown, bool withCode) {
  std::string html = "<table class=\"history\">\n<tr><th>Entry</th><th>Time (UTC)</th><th>Who</th><th>Program</th>"
                     "<th>Action</th>" +
                     std::string(withCode ? "<th>Code</th>" : "") + "<th>Changes</th></tr>\n";
  for (const Shown& one : shown) {
    const journal::Entry& e = one.Entry;
    html += "<tr><td>" + Escape(one.Db->Word + " " + std::to_string(e.Seq)) + "</td><td>" + Escape(e.Time) +
            "</td><td>" + Escape(e.User + "@" + e.Host) + "</td><td>" + Escape(e.Program) + "</td><td>" +
            Escape(e.Action) + (e.Of != 0 ? Escape(" of " + std::to_string(e.Of)) : "") + "</td>";
    if (withCode) html += "<td>" + Escape(e.Code) + "</td>";
    html += "<td>";
    for (const journal::FieldChange& change : e.Changes) {
      html += Escape(change.Field) + ": " + Escape(change.Old) + " \u2192 " + Escape(change.New) + "<br>";
    }
    html += "</td></tr>\n";
  }
  return html + "</table>\n";
}

}  // namespace

std::string HistorySectionHtml(const records::DatabaseLayout& db, const std::string& codeUtf8) {
  const std::string file = journal::HistoryFile(db);
  if (file.empty()) return "";
  std::vector<journal::Entry> entries;
  if (journal::EntriesOfCode(db, file, codeUtf8, entries) != 0) return "<h2>History</h2>\n<p>The journal cannot be read.</p>\n";
  std::vector<Shown> shown;
  for (journal::Entry& entry : entries) shown.push_back({&db, std::move(entry)});
  if (shown.empty()) return "<h2>History</h2>\n<p>No journaled change.</p>\n";
  return "<h2>History</h2>\n" + Rows(shown, false);
}

Reply RecentChangesPage() {
  std::vector<Shown> shown;
  for (const records::DatabaseLayout* db : tools::Databases()) {
    const std::string file = journal::HistoryFile(*db);
    if (file.empty()) continue;
    journal::JournalLines lines;
    // An unreadable journal is passed over, so the changes of the other databases still show.
    if (journal::ReadJournal(file, lines) != 0) continue;
    const std::size_t from = lines.Lines.size() > kRecentChanges ? lines.Lines.size() - kRecentChanges : 0;
    for (std::size_t i = lines.Lines.size(); i-- > from;) {  // newest first, as within one second
      Shown one{db, {}};
      std::string error;
      if (journal::DecodeLine(lines.Lines[i], one.Entry, error)) shown.push_back(std::move(one));
    }
  }
  // The journals were appended one after another, so they are merged by time here; the stable sort
  // keeps the later line first among equal times.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const Shown& a, const Shown& b) { return a.Entry.Time > b.Entry.Time; });
  // Two full journals can bring 400 rows.
  if (shown.size() > kRecentChanges) shown.resize(kRecentChanges);
  Reply reply;
  reply.Body = PageHtml("Recent changes", SiteHtml(),
                        shown.empty() ? "<p>No journaled change (qel journal on starts the journal).</p>\n"
                                      : Rows(shown, true));
  return reply;
}

}  // namespace serve
