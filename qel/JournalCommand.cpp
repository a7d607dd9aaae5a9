// qel journal on|off|status|verify|prune: the change journal of each
// database (journal/JournalFiles.h). on, off and prune change files, so
// they run under the database's writer lock, and are refused while an
// entry program has the database open.
#include <CLI/CLI.hpp>
#include <iostream>

#include "journal/JournalFiles.h"
#include "journal/JournalLines.h"
#include "journal/Maintenance.h"
#include "journal/Verify.h"
#include "keyed/FatalReport.h"
#include "qel/Commands.h"
#include "repair/Recovery.h"
#include "tools/DataSetFiles.h"

namespace qel {

namespace {

// An empty word, which is what stays when --db is not given, selects all of tools::Databases();
// otherwise the list holds just the one named.
std::vector<const records::DatabaseLayout*> Chosen(const std::string& word) {
  if (word.empty()) return tools::Databases();
  return {tools::DatabaseNamed(word)};
}

// Falls back to the bare number when the kit has no words for a code, so that no message ends at
// its colon.
std::string Reason(int code) {
  const std::string text = keyed::ErrorText(code);
  return text.empty() ? "error " + std::to_string(code) : text;
}

// The code is added together with its blank, so an entry without a code leaves no blank at the end
// of the line.
std::string Brief(const journal::Entry& entry) {
  return "entry " + std::to_string(entry.Seq) + " " + entry.Time + " " + entry.Action +
         (entry.Code.empty() ? "" : " " + entry.Code);
}

// Runs `change` on each chosen database under its writer lock.
template <typename Change>
int UnderLock(const char* command, const std::string& word, Change change) {
  int status = kDone;
  for (const records::DatabaseLayout* db : Chosen(word)) {
    std::vector<std::string> notices;
    repair::OpenResult lock = repair::PrepareForWriting(*db, &notices);
    // A refused database does not stop the others: the loop goes on with the next, and the refusal
    // stays in the exit code. FinishWriting is skipped for it, since it pairs with a lock that was
    // obtained.
    if (!lock.Ready()) {
      std::cerr << command << ": refused: " << lock.Message << "\n";
      status = kRefused;
      continue;
    }
    for (const std::string& notice : notices) std::cout << "Repaired first: " << notice << "\n";
    // The larger status wins, so a success on the second database cannot hide a refusal on the
    // first. This needs kRefused to be greater than kDone, and a `change` that returns int, as
    // std::max takes two values of one type.
    status = std::max(status, change(*db));
    // Runs after refusals too, because the callbacks report by returning. A `change` that left by
    // an exception would skip this call.
    repair::FinishWriting(*db);
  }
  return status;
}

int TurnOn(const std::string& word) {
  return UnderLock("qel journal on", word, [](const records::DatabaseLayout& db) {
    const journal::SwitchResult result = journal::TurnOn(db);
    const std::string name = journal::JournalName(db);
    switch (result.Outcome) {
      // Finding the journal on already counts as success, so a repeated "on" exits with kDone and
      // changes no status.
      case journal::Switched::kAlready:
        std::cout << "The " << db.Title << " is journaled already (" << name << ")\n";
        return kDone;
      case journal::Switched::kFailed:
        std::cerr << "qel journal on: " << name << " cannot be made: " << Reason(result.Code) << "\n";
        return kRefused;
      // This kDone is the outcome of the switch, not the exit code of the same name returned
      // below.
      case journal::Switched::kDone:
        break;
    }
    std::cout << "Journaling the " << db.Title << " in " << name
              << (result.Resumed ? " (its kept history goes on)" : "") << "\n";
    return kDone;
  });
}

int TurnOff(const std::string& word) {
  return UnderLock("qel journal off", word, [](const records::DatabaseLayout& db) {
    const journal::SwitchResult result = journal::TurnOff(db);
    switch (result.Outcome) {
      case journal::Switched::kAlready:
        std::cout << "The " << db.Title << " is not journaled\n";
        return kDone;
      case journal::Switched::kFailed:
        // Turning off renames the journal instead of deleting it, so the failure to report here is
        // one of renaming.
        std::cerr << "qel journal off: " << journal::JournalName(db) << " cannot be renamed: " << Reason(result.Code)
                  << "\n";
        return kRefused;
      case journal::Switched::kDone:
        break;
    }
    std::cout << "No longer journaling the " << db.Title << "; its history is kept in " << journal::KeptName(db)
              << " (qel journal on goes on with it)\n";
    return kDone;
  });
}

// Takes no writer lock, and returns kDone even when a journal cannot be read: that is part of the
// report, not a failure of the command.
int Status(const std::string& word) {
  for (const records::DatabaseLayout* db : Chosen(word)) {
    const journal::JournalState state = journal::StateOf(*db);
    std::cout << db->Word << ": " << (state.On ? "on" : "off");
    // Tested apart from On, so a database that shows as off can still have its history listed.
    if (state.File.empty()) {
      std::cout << ", no history\n";
      continue;
    }
    std::cout << ", " << state.File << ", " << state.Size << " bytes, " << state.Entries
              << (state.Entries == 1 ? " entry" : " entries") << "\n";
    // An unreadable file still gets its name and size above, and whichever of the first and last
    // entries were found below.
    if (state.Code != 0) std::cout << "  cannot be read: " << Reason(state.Code) << "\n";
    if (state.First) std::cout << "  first: " << Brief(*state.First) << "\n";
    if (state.Last) std::cout << "  last:  " << Brief(*state.Last) << "\n";
  }
  return kDone;
}

// Gives kNothing when no chosen database has a history, kRefused when at least one file is
// unreadable or bad, and kDone otherwise. A bad file does not end the loop, so one run reports on
// both databases.
int VerifyAll(const std::string& word) {
  int status = kDone;
  bool any = false;
  for (const records::DatabaseLayout* db : Chosen(word)) {
    const std::string file = journal::HistoryFile(*db);
    // A database without a history is passed over and is no error as long as another one has a
    // file; `any` remembers that.
    if (file.empty()) continue;
    any = true;
    journal::JournalLines lines;
    if (int code = journal::ReadJournal(file, lines); code != 0) {
      std::cerr << "qel journal verify: " << file << " cannot be read: " << Reason(code) << "\n";
      status = kRefused;
      continue;
    }
    const journal::Verified verified = journal::Verify(lines);
    if (verified.Ok) {
      std::cout << file << ": " << verified.Entries << (verified.Entries == 1 ? " entry" : " entries")
                << ", chain intact\n";
      continue;
    }
    std::cerr << "qel journal verify: " << file << ": line " << verified.BadLine;
    // A BadSeq of 0 means there is no entry number to give, so the message names the line alone.
    if (verified.BadSeq != 0) std::cerr << " (entry " << verified.BadSeq << ")";
    std::cerr << " is the first bad one: " << verified.Reason << "\n";
    status = kRefused;
  }
  if (!any) {
    std::cerr << "qel journal verify: no journal here (qel journal on makes one)\n";
    return kNothing;
  }
  return status;
}

int PruneBefore(const std::string& word, const std::string& date) {
  return UnderLock("qel journal prune", word, [&](const records::DatabaseLayout& db) {
    // Lets a prune without --db work where just one database is journaled: the other passes
    // silently. The test is made under the writer lock, which on and off take too, so they cannot
    // switch the journal between it and Prune.
    if (!journal::JournalOn(db)) return kDone;
    const journal::Pruned pruned = journal::Prune(db, date);
    // Refused carries a reason in words and Code an error number; each has its own message, and
    // the counts below are printed only when both are clear.
    if (!pruned.Refused.empty()) {
      std::cerr << "qel journal prune: refused: " << pruned.Refused << "\n";
      return kRefused;
    }
    if (pruned.Code != 0) {
      std::cerr << "qel journal prune: " << journal::JournalName(db) << " cannot be written: " << Reason(pruned.Code)
                << "; it is as it was\n";
      return kRefused;
    }
    std::cout << journal::JournalName(db) << ": " << pruned.Dropped
              << (pruned.Dropped == 1 ? " entry" : " entries") << " before " << date << " dropped, "
              << pruned.Kept << " kept\n";
    return kDone;
  });
}

}  // namespace

Runner SetupJournal(CLI::App& app) {
  // CLI11 fills these strings while parsing, after this function has returned. The options refer
  // to them and the runner holds a copy of the pointers, which keeps them alive until it has run.
  auto database = std::make_shared<std::string>();
  auto date = std::make_shared<std::string>();
  // Exactly one subcommand must be given, which is why the runner can end with prune without
  // testing for it.
  app.require_subcommand(1);
  CLI::App* on = app.add_subcommand("on", "Journal every change from now on (takes up a kept history)");
  CLI::App* off = app.add_subcommand("off", "Stop journaling; the history is kept beside the data file");
  CLI::App* status = app.add_subcommand("status", "Whether journaling is on, the journal's size, first and last entry");
  CLI::App* verify = app.add_subcommand("verify", "Check every entry and the chain of hashes; name the first bad entry");
  CLI::App* prune = app.add_subcommand("prune", "Drop the entries before a date (the prune is itself an entry)");
  for (CLI::App* sub : {on, off, status, verify, prune}) {
    // The five subcommands share one string, which cannot clash since only one of them is parsed.
    sub->add_option("--db", *database, "Only this database")->check(CLI::IsMember({"software", "hardware"}));
  }
  prune->add_option("--before", *date, "YYYY-MM-DD (UTC)")
      ->required()
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            // Tests the shape only: ten characters with dashes at indexes 4 and 7, so 2024-1-5,
            // with eight, is turned away. CLI11 takes an empty return as valid and other text as
            // the error message.
            const bool ok = text.size() == 10 && text[4] == '-' && text[7] == '-';
            return ok ? "" : "a date as YYYY-MM-DD";
          },
          "DATE"));
  return [=] {
    // Stands before the dispatch, so status and verify are refused as well as the commands that
    // write.
    if (tools::RefuseWhileReplacing("qel journal")) return kRefused;
    if (on->parsed()) return TurnOn(*database);
    if (off->parsed()) return TurnOff(*database);
    if (status->parsed()) return Status(*database);
    if (verify->parsed()) return VerifyAll(*database);
    return PruneBefore(*database, *date);
  };
}

}  // namespace qel
