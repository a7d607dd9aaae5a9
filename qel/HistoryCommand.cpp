// qel history CODE: one record's entries in the change journals, oldest
// first; qel history --since DATE: every change since then.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "journal/CodeIndex.h"
#include "journal/JournalLines.h"
#include "journal/Maintenance.h"
#include "keyed/FatalReport.h"
#include "qel/Commands.h"
#include "tools/DataSetFiles.h"

namespace qel {

namespace {

// Collects entries from the journals of the chosen databases, merges them into one list ordered by
// time, and prints them as text or CSV. The command line allows either a code or a start date: a
// code is looked up through the journal's own search, while a date makes the code read each
// journal whole and filter it line by line. Both ways fill the same list of Found, so sorting and
// printing don't depend on how an entry was found. Nothing is printed to standard output until all
// the journals have been read.
struct HistoryOptions {
  std::string Code;
  std::string Since;
  std::string User;
  std::string Database;
  bool Csv = false;
};

// Pairs an entry with its database, because after the merge the entry alone would not tell which
// journal it came from.
struct Found {
  const records::DatabaseLayout* Db;
  journal::Entry Entry;
};

// An empty word means no --db was given and selects all databases; otherwise the option's check
// has already limited the word to known names.
std::vector<const records::DatabaseLayout*> Chosen(const std::string& word) {
  if (word.empty()) return tools::Databases();
  return {tools::DatabaseNamed(word)};
}

void PrintEntry(const Found& found) {
  const journal::Entry& e = found.Entry;
  std::cout << found.Db->Word << " entry " << e.Seq << "  " << e.Time << "  " << e.User << "@" << e.Host << "  "
            << e.Program << "[" << e.Pid << "]  " << e.Action << " " << e.Code;
  if (!e.Was.empty()) std::cout << " (was " << e.Was << ")";
  std::cout << " (slot " << e.Slot << ")";
  if (e.Action == journal::kUnmade) std::cout << ": entry " << e.Of << " was not made";
  if (e.Action == journal::kRevert) std::cout << ": back to before entry " << e.Of;
  if (e.Action == journal::kFound || e.Action == journal::kFoundDeleted) {
    std::cout << ": found so by the recovery";
  }
  std::cout << "\n";
  for (const journal::FieldChange& change : e.Changes) {
    std::cout << "  " << change.Field << ": " << change.Old << " \u2192 " << change.New << "\n";
  }
}

// Quotes a cell only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: 5" disk becomes "5"" disk".
std::string CsvCell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The head carries the ten columns that describe the entry and ends in a comma; each changed field
// repeats it and adds field, old and new, which makes the 13 columns of the header line.
void PrintCsv(const Found& found) {
  const journal::Entry& e = found.Entry;
  const std::string head = found.Db->Word + "," + std::to_string(e.Seq) + "," + e.Time + "," + CsvCell(e.User) + "," +
                           CsvCell(e.Host) + "," + CsvCell(e.Program) + "," + std::to_string(e.Pid) + "," + e.Action +
                           "," + CsvCell(e.Code) + "," + std::to_string(e.Slot) + ",";
  // An entry without field changes still gets one row: the head's last comma and these two leave
  // three empty cells.
  if (e.Changes.empty()) std::cout << head << ",,\n";
  for (const journal::FieldChange& change : e.Changes) {
    std::cout << head << CsvCell(change.Field) << "," << CsvCell(change.Old) << "," << CsvCell(change.New) << "\n";
  }
}

int Unreadable(const std::string& file, int code) {
  std::cerr << "qel history: " << file << " cannot be read: " << keyed::ErrorText(code) << "\n";
  return kRefused;
}

int RunHistory(const HistoryOptions& options) {
  std::vector<Found> found;
  bool anyJournal = false;
  for (const records::DatabaseLayout* db : Chosen(options.Database)) {
    const std::string file = journal::HistoryFile(*db);
    if (file.empty()) continue;
    anyJournal = true;
    // The --since and --user filters below are skipped here; the option rules in SetupHistory keep
    // them from being combined with a code.
    if (!options.Code.empty()) {
      std::vector<journal::Entry> entries;
      if (int code = journal::EntriesOfCode(*db, file, options.Code, entries); code != 0) return Unreadable(file, code);
      for (journal::Entry& entry : entries) found.push_back({db, std::move(entry)});
      continue;
    }
    journal::JournalLines lines;
    if (int code = journal::ReadJournal(file, lines); code != 0) return Unreadable(file, code);
    for (const std::string_view line : lines.Lines) {
      Found one{db, {}};
      std::string error;
      if (!journal::DecodeLine(line, one.Entry, error)) continue;  // verify names it
      // Compares only as many leading characters as --since has: with 2025-03-01, a time on that
      // day compares equal and is kept, while one beginning 2025-02-28 is less and is skipped.
      // Text order is date order because the year comes first.
      if (one.Entry.Time.compare(0, options.Since.size(), options.Since) < 0) continue;
      if (!options.User.empty() && one.Entry.User != options.User) continue;
      found.push_back(std::move(one));
    }
  }
  // Tells a site without journals from one whose journals hold no match; both return kNothing, but
  // with different messages.
  if (!anyJournal) {
    std::cerr << "qel history: no journal here (qel journal on starts one)\n";
    return kNothing;
  }
  // Stable, so entries with equal times keep the order they were collected in: database by
  // database, and within each as they were read.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.Entry.Time < b.Entry.Time; });
  if (options.Csv) std::cout << "database,entry,time,user,host,program,pid,action,code,slot,field,old,new\n";
  for (const Found& one : found) options.Csv ? PrintCsv(one) : PrintEntry(one);
  // Goes to standard error, so with --csv the output is still a valid table of just the header
  // line.
  if (found.empty()) {
    std::cerr << "qel history: no entry " << (options.Code.empty() ? "since " + options.Since : "for " + options.Code)
              << "\n";
    return kNothing;
  }
  return kDone;
}

}  // namespace

Runner SetupHistory(CLI::App& app) {
  auto options = std::make_shared<HistoryOptions>();
  auto* code = app.add_option("CODE", options->Code, "The record's code (its entries, oldest first)");
  auto* since = app.add_option("--since", options->Since, "Every change from this day on (YYYY-MM-DD, UTC)");
  auto* user = app.add_option("--user", options->User, "Only the changes of this login name");
  auto* csv = app.add_flag("--csv", options->Csv, "One CSV row per changed field");
  app.add_option("--db", options->Database, "Only this database")->check(CLI::IsMember({"software", "hardware"}));
  code->excludes(since);
  user->needs(since);
  csv->needs(since);
  // Having both is refused by excludes, but having neither needs this callback, since neither
  // option is required by itself.
  app.callback([code, since] {
    if (code->count() == 0 && since->count() == 0) throw CLI::RequiredError("CODE or --since");
  });
  return [options] {
    if (tools::RefuseWhileReplacing("qel history")) return kRefused;
    return RunHistory(*options);
  };
}

}  // namespace qel
