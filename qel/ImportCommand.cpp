// qel import FILE: the rows of a CSV file as records of one database, all or
// nothing, under the database's writer lock.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <sstream>

#include "qel/Commands.h"
#include "tools/CsvReader.h"
#include "tools/DataSetFiles.h"
#include "tools/Import.h"
#include "tools/RecordText.h"
#include "repair/Recovery.h"

namespace qel {

namespace {

struct ImportOptions {
  std::string File;
  std::string Database;
  bool Update = false;
  bool DryRun = false;
};

int RunImport(const ImportOptions& options) {
  errno = 0;
  std::ifstream in(UserPath(options.File), std::ios::binary);
  if (!in) {
    std::cerr << "qel import: cannot read " << options.File << ErrnoReason() << "\n";
    return kRefused;
  }
  std::ostringstream content;
  content << in.rdbuf();
  std::vector<tools::CsvRow> rows;
  tools::CsvError csvError;
  if (!tools::ReadCsv(content.str(), rows, csvError)) {
    std::cerr << "qel import: " << options.File << ", line " << csvError.Line << ": " << csvError.Reason
              << "\nqel import: nothing was imported\n";
    return kRefused;
  }
  if (rows.empty()) {
    std::cerr << "qel import: " << options.File << " is empty: no header line\n";
    return kRefused;
  }
  const records::DatabaseLayout* found =
      options.Database.empty() ? tools::DatabaseForHeader(rows.front().Cells) : tools::DatabaseNamed(options.Database);
  if (found == nullptr) {
    std::cerr << "qel import: the header does not tell which database the rows are for; name it with --db\n";
    return kUsage;
  }
  const records::DatabaseLayout& db = *found;
  if (tools::RefuseWhileReplacing("qel import")) return kRefused;

  // Under the lock from the check to the write, so that nothing changes in
  // between (a dry run only reads, as export does).
  std::vector<std::string> notices;
  repair::OpenResult lock;
  if (!options.DryRun) {
    lock = repair::PrepareForWriting(db, &notices);
    if (!lock.Ready()) {
      std::cerr << "qel import: refused: " << lock.Message << "\nqel import: nothing was imported\n";
      return kRefused;
    }
    for (const std::string& notice : notices) std::cout << "Repaired first: " << notice << "\n";
  }
  const tools::ImportPlan plan = PlanImport(db, rows, options.Update);
  auto release = [&] {
    if (lock.Ready()) repair::FinishWriting(db);
  };
  if (!plan.Problems.empty()) {
    release();
    for (const std::string& problem : plan.Problems) std::cerr << options.File << ", " << problem << "\n";
    std::cerr << "qel import: " << plan.Problems.size() << (plan.Problems.size() == 1 ? " fault" : " faults")
              << "; nothing was imported\n";
    return kRefused;
  }
  const std::string counts = std::to_string(plan.Adds.size()) + " added, " + std::to_string(plan.Updates.size()) +
                             " updated";
  if (plan.Adds.empty() && plan.Updates.empty()) {
    release();
    std::cout << "Nothing to import: " << options.File << " has no rows\n";
    return kNothing;
  }
  if (options.DryRun) {
    std::cout << "Checked " << options.File << " for the " << db.Title << ": " << counts
              << " (nothing written: --dry-run)\n";
    return kDone;
  }
  std::string error;
  const bool applied = tools::ApplyImport(db, plan, error);
  release();
  if (!applied) {
    std::cerr << "qel import: " << error << "; nothing was imported\n";
    return kRefused;
  }
  std::cout << "Imported " << options.File << " into the " << db.Title << ": " << counts << "\n";
  return kDone;
}

}  // namespace

Runner SetupImport(CLI::App& app) {
  auto options = std::make_shared<ImportOptions>();
  app.add_option("FILE", options->File, "The CSV file: a header line of field names, then one record per line")
      ->required();
  app.add_option("--db", options->Database, "The database (default: the one whose code column the header names)")
      ->check(CLI::IsMember({"software", "hardware"}));
  app.add_flag("--update", options->Update, "A row whose code is stored changes that record");
  app.add_flag("--dry-run", options->DryRun, "Check every row and report; write nothing");
  return [options] { return RunImport(*options); };
}

}  // namespace qel
