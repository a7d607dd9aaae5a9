// qel deleted: the deleted records that can be brought back; qel undelete:
// brings one back under the database's writer lock.
#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>

#include "qel/Commands.h"
#include "platform/Cp437Text.h"
#include "tools/DataSetFiles.h"
#include "tools/RecordText.h"
#include "tools/Undelete.h"
#include "records/UpperCase.h"
#include "database/ReadPass.h"
#include "repair/Recovery.h"
#include "repair/WriterLock.h"

namespace qel {

namespace {

// An empty word means both databases. The --db options accept only "software" and "hardware", so
// other words do not get here.
std::vector<const records::DatabaseLayout*> Chosen(const std::string& word) {
  if (word.empty()) return tools::Databases();
  return {tools::DatabaseNamed(word)};
}

// One line of a listing: database, slot, code and name. The slot is printed because --slot takes
// it back, which helps when several deleted records share a code.
std::string Describe(const records::DatabaseLayout& db, const tools::DeletedRecord& deleted) {
  return db.Word + "  slot " + std::to_string(deleted.Slot) + "  " +
         tools::FieldUtf8(deleted.Record.data(), db.CodeIndex().KeyField) + "  " +
         tools::FieldUtf8(deleted.Record.data(), db.NameIndex().KeyField);
}

// Refuses, saying so, while a writer has one of `dbs` open: its free chain
// is then the writer's, and a listing would miss what it deleted.
bool RefusedWhileInUse(const char* command, const std::vector<const records::DatabaseLayout*>& dbs) {
  for (const records::DatabaseLayout* db : dbs) {
    // A database that is not present is skipped, so its lock is not asked about.
    if (database::DatabasePresent(*db) && repair::WriterLockHeld(db->MarkerFileName)) {
      std::cerr << command << ": refused: " << repair::InUseNamingHolder(*db) << "\n";
      return true;
    }
  }
  return false;
}

// Slot is optional rather than 0 by default, so that a typed --slot 0 can be told from none at
// all.
struct UndeleteOptions {
  std::string Code;
  std::optional<std::int32_t> Slot;
  std::string Database;
};

// Settles on one database and slot, either taken from --slot or looked up by code, then brings the
// record back under the writer lock.
int RunUndelete(const UndeleteOptions& options) {
  if (tools::RefuseWhileReplacing("qel undelete") || tools::RefuseNonFiles("qel undelete")) return kRefused;
  const records::DatabaseLayout* db = nullptr;
  std::int32_t slot = 0;
  if (options.Slot) {
    // Slot numbers are counted per database: slot 40 may exist in both, so the number alone does
    // not name a record.
    if (options.Database.empty()) {
      std::cerr << "qel undelete: --slot needs --db software or --db hardware\n";
      return kUsage;
    }
    db = tools::DatabaseNamed(options.Database);
    slot = *options.Slot;
  } else {
    // Only the lookup by code reads the deleted records here, so only it needs this check; with
    // --slot, a writer is met when the lock is taken below.
    if (RefusedWhileInUse("qel undelete", Chosen(options.Database))) return kRefused;
    std::string code, reason;
    if (!platform::Utf8ToCp437(options.Code, code, reason)) {
      std::cerr << "qel undelete: no record can hold the code: " << reason << "\n";
      return kNothing;
    }
    // The newest deleted record with this code, in the database named or in
    // the one that has one.
    for (const records::DatabaseLayout* candidate : Chosen(options.Database)) {
      // Relies on DeletedRecords giving the newest first: the first match is taken and the inner
      // loop left. With the code deleted twice in software, at slots 9 and then 31, slot 31 is
      // chosen.
      for (const tools::DeletedRecord& deleted : tools::DeletedRecords(*candidate)) {
        // Compares the stored bytes exactly, so unlike in a search, upper and lower case differ.
        if (records::FieldText(deleted.Record.data(), candidate->CodeIndex().KeyField) != code) continue;
        // Since the inner loop stops at its first match, a database already chosen here must be
        // the other one. Guessing between the two could bring back the wrong record, so the user
        // has to name one.
        if (db != nullptr) {
          std::cerr << "qel undelete: both databases hold a deleted record with the code " << options.Code
                    << "; name one with --db\n";
          return kUsage;
        }
        db = candidate;
        slot = deleted.Slot;
        break;
      }
    }
    if (db == nullptr) {
      std::cerr << "qel undelete: no deleted record with the code " << options.Code
                << " is left (qel deleted lists those that are)\n";
      return kNothing;
    }
  }
  std::vector<std::string> notices;
  // The lock object must stay in scope until the record is back. Opening for writing may repair
  // the database first, and the notices tell the user what was done.
  repair::OpenResult lock = repair::PrepareForWriting(*db, &notices);
  if (!lock.Ready()) {
    std::cerr << "qel undelete: refused: " << repair::RefusalOf(*db, lock) << "\n";
    return kRefused;
  }
  for (const std::string& notice : notices) std::cout << "Repaired first: " << notice << "\n";
  std::string error;
  const bool done = tools::Undelete(*db, slot, error);
  // Runs whether or not Undelete succeeded, so the writing is ended before either message is
  // printed.
  repair::FinishWriting(*db);
  if (!done) {
    std::cerr << "qel undelete: refused: " << error << "\n";
    return kRefused;
  }
  std::cout << "Brought back slot " << slot << " of the " << db->Title << "\n";
  return kDone;
}

}  // namespace

// A plain shared string is enough for the one option; the runner's copy of the pointer keeps it
// alive after this function returns.
Runner SetupDeleted(CLI::App& app) {
  auto database = std::make_shared<std::string>();
  app.add_option("--db", *database, "Only this database")->check(CLI::IsMember({"software", "hardware"}));
  return [database] {
    // The checks run from left to right and stop at the first refusal, so one reason is printed at
    // most.
    if (tools::RefuseWhileReplacing("qel deleted") || tools::RefuseNonFiles("qel deleted") ||
        RefusedWhileInUse("qel deleted", Chosen(*database))) {
      return kRefused;
    }
    long found = 0;
    for (const records::DatabaseLayout* db : Chosen(*database)) {
      for (const tools::DeletedRecord& deleted : tools::DeletedRecords(*db)) {
        std::cout << Describe(*db, deleted) << "\n";
        ++found;
      }
    }
    // Goes to standard error, which leaves standard output empty for a script that reads the list.
    if (found == 0) std::cerr << "qel deleted: no deleted record can be brought back\n";
    return found > 0 ? kDone : kNothing;
  };
}

Runner SetupUndelete(CLI::App& app) {
  auto options = std::make_shared<UndeleteOptions>();
  auto* code = app.add_option("CODE", options->Code, "The code of the deleted record (the newest one with it)");
  auto* slot = app.add_option("--slot", options->Slot, "The slot, as qel deleted lists it")->option_text("N");
  // Excluding each other rules out giving both, and the callback below rules out giving neither,
  // so RunUndelete can count on exactly one.
  code->excludes(slot);
  slot->excludes(code);
  app.add_option("--db", options->Database, "The database")->check(CLI::IsMember({"software", "hardware"}));
  // Throwing while CLI11 is still parsing makes this an ordinary command line error, raised before
  // the runner is called.
  app.callback([code, slot] {
    if (code->count() == 0 && slot->count() == 0) throw CLI::RequiredError("CODE or --slot");
  });
  return [options] { return RunUndelete(*options); };
}

}  // namespace qel
