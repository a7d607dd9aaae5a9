// qel revert ENTRY: one journaled change undone (tools/Revert.h), under the
// database's writer lock.
#include <CLI/CLI.hpp>
#include <iostream>

#include "journal/JournalFiles.h"
#include "qel/Commands.h"
#include "repair/Recovery.h"
#include "tools/DataSetFiles.h"
#include "tools/Revert.h"

namespace qel {

namespace {

// SetupRevert binds these fields to CLI11, which writes the parsed values straight into them. An
// empty Database means --db was not given.
struct RevertOptions {
  std::int64_t Entry = 0;
  std::string Database;
  bool Force = false;
};

// Collects the journaled databases that --db allows and goes on only when exactly one is left.
// With both journaled and no --db, entry 12 could mean a change in either, so that is a usage
// error; with one journaled, --db may be left out.
int RunRevert(const RevertOptions& options) {
  if (tools::RefuseWhileReplacing("qel revert") || tools::RefuseNonFiles("qel revert")) return kRefused;
  std::vector<const records::DatabaseLayout*> journaled;
  for (const records::DatabaseLayout* db : tools::Databases()) {
    if ((options.Database.empty() || db->Word == options.Database) && journal::JournalOn(*db)) journaled.push_back(db);
  }
  if (journaled.empty()) {
    std::cerr << "qel revert: refused: no database here is journaled (qel journal on)\n";
    return kRefused;
  }
  if (journaled.size() > 1) {
    std::cerr << "qel revert: each database numbers its own entries: name one with --db\n";
    return kUsage;
  }
  const records::DatabaseLayout& db = *journaled.front();
  std::vector<std::string> notices;
  // The lock object has to outlive the call to Revert, and its Message holds the reason when the
  // database could not be opened for writing.
  repair::OpenResult lock = repair::PrepareForWriting(db, &notices);
  if (!lock.Ready()) {
    std::cerr << "qel revert: refused: " << lock.Message << "\n";
    return kRefused;
  }
  for (const std::string& notice : notices) std::cout << "Repaired first: " << notice << "\n";
  std::string done, error;
  const bool reverted = tools::Revert(db, options.Entry, options.Force, done, error);
  // Called before the result is looked at, so that a refused revert ends the writing too.
  repair::FinishWriting(db);
  if (!reverted) {
    std::cerr << "qel revert: refused: " << error << "\n";
    return kRefused;
  }
  std::cout << done << "\n";
  return kDone;
}

}  // namespace

Runner SetupRevert(CLI::App& app) {
  auto options = std::make_shared<RevertOptions>();
  app.add_option("ENTRY", options->Entry, "The entry's number, as qel history shows it")->required();
  app.add_option("--db", options->Database, "The database")->check(CLI::IsMember({"software", "hardware"}));
  app.add_flag("--force", options->Force, "Revert even over a later change of the same record");
  return [options] {
    return RunRevert(*options);
  };
}

}  // namespace qel
