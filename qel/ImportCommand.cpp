// qel import FILE: the rows of a CSV file (or of JSON lines) as records of
// one database, all or nothing, under the database's writer lock.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>

#include "platform/TerminationCleanup.h"
#include "qel/Commands.h"
#include "repair/Recovery.h"
#include "repair/WriterLock.h"
#include "tools/Backup.h"
#include "tools/CsvReader.h"
#include "tools/DataSetFiles.h"
#include "tools/Import.h"
#include "tools/JsonLines.h"
#include "tools/RecordText.h"
#include "tools/TextEncoding.h"

namespace qel {

namespace {

// Turns a CSV or JSON lines file into rows, checks them all against one database, and applies them
// together or not at all. ReadRows decodes the text and brings both formats into the same row
// table, whose first row is the header. RunImport then takes the writer lock, lets PlanImport
// check the rows while staging the new files, and calls ApplyImport only when the plan has no
// faults and changes something. A dry run takes the same path without lock or staging. After
// planning, the lock is held until release() is called, so each later exit of a real import must
// call it.
struct ImportCommandOptions {
  std::string File;
  std::string Database;
  std::string Delimiter;
  std::string Encoding = "utf-8";
  std::string DateOrder = "mdy";
  bool Json = false;
  bool DryRun = false;
  // The command line sets some of these flags directly; RunImport fills in the rest on a copy,
  // once the file's format is known.
  tools::ImportOptions Import;
};

// Ends the line itself, so it is streamed after a message that has already ended its own.
constexpr const char* kNothingImported = "qel import: nothing was imported\n";

// Only a count of 1 takes the singular: 0 gives "0 faults", 1 gives "1 fault".
std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The most an import reads. The file is held whole, then as UTF-8 and as
// rows (each row and value bounded by tools/CsvReader.h), so memory runs
// out below this for a file of many short rows: that ends with a line as
// well. Far above the rows of any site's inventory.
constexpr std::uint64_t kImportFileLimit = std::uint64_t(1) << 30;

std::string FileTooLarge() {
  return "more than " + std::to_string(kImportFileLimit) + " bytes, more than one import reads; import its rows in parts";
}

// The whole of `in` into `content`; false when it holds more than
// kImportFileLimit bytes (found from the size of a file before a byte is
// read, or by reading one byte more from a pipe).
bool ReadBounded(std::istream& in, std::string& content) {
  // On a pipe these seeks fail and size is -1. The clear() is then essential: without it the
  // stream would stay failed and the loop below would read nothing.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  in.clear();
  // A known size is judged before reading and reserved in one go, which spares regrowing a large
  // string.
  if (size > 0) {
    if (static_cast<std::uint64_t>(size) > kImportFileLimit) return false;
    content.reserve(static_cast<std::size_t>(size));
  }
  char buffer[1 << 16];
  // The last, short read marks the stream as failed yet still delivers bytes, hence the test of
  // gcount(). A file of 70000 bytes comes as 65536, then 4464, then 0, which ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    // Tested before appending, so content never grows beyond the limit, even when the size was not
    // known or the file grew while being read.
    if (content.size() + static_cast<std::size_t>(in.gcount()) > kImportFileLimit) return false;
    content.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return true;
}

// The rows of the file, or false after saying why not.
bool ReadRows(const ImportCommandOptions& options, tools::CsvRows& rows, bool& json) {
  // Cleared so that a reason left by an earlier call is not reported as the cause of a failed
  // open.
  errno = 0;
  std::ifstream in(UserPath(options.File), std::ios::binary);
  if (!in) {
    std::cerr << "qel import: cannot read " << options.File << ErrnoReason() << "\n";
    return false;
  }
  std::string text, reason;
  {
    std::string content;  // given back once it is text
    if (!ReadBounded(in, content)) {
      std::cerr << "qel import: " << options.File << ": " << FileTooLarge() << "\n" << kNothingImported;
      return false;
    }
    // The encoding name can be dereferenced without a test because the option's check admits only
    // the four listed names.
    if (!tools::DecodeToUtf8(content, *tools::EncodingNamed(options.Encoding), text, reason)) {
      std::cerr << "qel import: " << options.File << ": " << reason << "\n" << kNothingImported;
      return false;
    }
  }
  // --json decides first. Without it, naming a delimiter already says the file is CSV, so the
  // content is examined only when neither was given.
  json = options.Json || (options.Delimiter.empty() && tools::LooksLikeJsonLines(text));
  tools::CsvError error;
  bool read = false;
  if (json) {
    std::vector<tools::CsvRow> objects;
    read = tools::ReadJsonLines(text, objects, error);
    // JSON objects are copied into the same table that CSV fills, with their line numbers, so that
    // planning and messages need not know the format.
    for (const tools::CsvRow& object : objects) {
      for (const std::string& cell : object.Cells) rows.AddCell(cell);
      rows.EndRow(object.Line);
    }
  } else {
    // Without --delimiter the text decides; the word tab stands for the tab character, and the
    // other permitted values are one character long, so the first is the whole.
    read = tools::ReadCsv(text,
                          options.Delimiter.empty()    ? tools::DetectDelimiter(text)
                          : options.Delimiter == "tab" ? '\t'
                                                       : options.Delimiter[0],
                          rows, error);
  }
  if (!read) {
    std::string where = "line " + std::to_string(error.Line);
    // Column 0 means the fault belongs to the line as a whole, and then only the line is named.
    if (error.Column > 0) {
      where += ", column " + std::to_string(error.Column);
      // The rows read before the fault are still in the table, so the header can lend the column's
      // name. Columns count from 1 and cells from 0: a fault in column 3 shows the text of header
      // cell 2. A fault in the header itself, or beyond its last column, gets no name.
      const bool pastHeader = !rows.empty() && error.Line > rows.Line(0);
      if (pastHeader && static_cast<std::size_t>(error.Column) <= rows.CellCount(0)) {
        where += " (" + std::string(rows.Cell(0, static_cast<std::size_t>(error.Column) - 1)) + ")";
      }
    }
    std::cerr << "qel import: " << options.File << ", " << where << ": " << error.Reason << "\n" << kNothingImported;
    return false;
  }
  if (rows.empty()) {
    std::cerr << "qel import: " << options.File << " is empty: no header line\n";
    return false;
  }
  return true;
}

// Called only for a plan without faults, in a dry run as well as a real import. Warnings go to
// standard error, and the notes on what was ignored, transliterated or kept go to standard output.
void ReportFindings(const ImportCommandOptions& options, const tools::ImportPlan& plan) {
  for (const std::string& warning : plan.Warnings.Lines("warning: " + options.File + ", ")) {
    std::cerr << warning << "\n";
  }
  for (const std::string& column : plan.IgnoredColumns) {
    std::cout << "Ignored " << column << ": no field of that name (--ignore-unknown-columns)\n";
  }
  if (!plan.Transliterated.empty()) {
    std::string counts;
    for (const std::string& count : plan.Transliterated) counts += (counts.empty() ? "" : ", ") + count;
    std::cout << "Written as ASCII letters (no code in code page 437): " << counts << "\n";
  }
  for (const std::string& value : plan.Reformatted) {
    std::cout << "Kept as stored: " << options.File << ", " << value << " (the same value written another way)\n";
  }
  if (!plan.Reformatted.empty()) {
    std::cout << "qel import: " << Plural(plan.Reformatted.size(), "value", "values")
              << " only written another way kept as stored; --accept-reformatted writes them as the file has "
                 "them (a spreadsheet keeps values as they are when the columns are opened as Text)\n";
  }
}

// The order matters: the file is read and its database settled before the lock is taken, so that a
// bad file never holds up other writers. Everything that depends on the stored records comes after
// the lock.
int RunImport(const ImportCommandOptions& options) {
  tools::CsvRows rows;
  bool json = false;
  if (!ReadRows(options, rows, json)) return kRefused;
  // Without --db the header row must identify the database; when it does not, the result is a
  // usage error, since the user can settle it with an option.
  const records::DatabaseLayout* found =
      options.Database.empty() ? tools::DatabaseForHeader(rows.Cells(0)) : tools::DatabaseNamed(options.Database);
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
  // Stays -1 in a dry run, which registers no marker.
  int markerCleanup = -1;
  if (!options.DryRun) {
    // The import changes the files only by whole-file renames (a journal it
    // committed stays for the next writer), so an end by a caught signal is
    // no unclean end: the marker goes with it, as restore's do.
    repair::RemoveCreatedMarkersOnTermination();
    lock = repair::PrepareForWriting(db, &notices);
    if (!lock.Ready()) {
      std::cerr << "qel import: refused: " << repair::RefusalOf(db, lock) << "\n" << kNothingImported;
      return kRefused;
    }
    // Registered only once the lock is ours; release() withdraws it again.
    markerCleanup = platform::termination::RemoveOnTermination(db.MarkerFileName);
    for (const std::string& notice : notices) std::cout << "Repaired first: " << notice << "\n";
  }
  tools::ImportOptions importOptions = options.Import;
  // Export puts the guarding apostrophe only into CSV, never into JSON lines, so only CSV rows are
  // treated as possibly carrying one.
  importOptions.FromSpreadsheetCsv = !json;
  importOptions.ListRows = options.DryRun;
  importOptions.SlashDates = options.DateOrder == "dmy" ? tools::DateOrder::kDayFirst : tools::DateOrder::kMonthFirst;
  // Written as the rows are checked; dropped unless all of them are good.
  std::optional<database::StagedDatabase> staged;
  // Left empty in a dry run; PlanImport then gets a null pointer and has nothing to stage into.
  if (!options.DryRun) staged.emplace(db, tools::CopyFileCommitted);
  const tools::ImportPlan plan = PlanImport(db, rows, importOptions, staged ? &*staged : nullptr);
  rows = tools::CsvRows();  // checked and staged: its memory is the index build's
  // Drops the staged files while the lock is still held, then withdraws the marker's removal on
  // termination, and gives up the lock last. Were the lock given up before the withdrawal, a
  // signal arriving in between could remove a marker that the next writer had just made.
  auto release = [&] {
    staged.reset();
    platform::termination::Forget(markerCleanup);
    if (lock.Ready()) repair::FinishWriting(db);
  };
  // One fault refuses the whole file. The warnings are printed here too, because ReportFindings is
  // not reached on this path.
  if (!plan.Faults.Empty()) {
    release();
    for (const std::string& warning : plan.Warnings.Lines("warning: " + options.File + ", ")) {
      std::cerr << warning << "\n";
    }
    for (const std::string& fault : plan.Faults.Lines(options.File + ", ")) std::cerr << fault << "\n";
    std::cerr << "qel import: " << Plural(plan.Faults.Size(), "fault", "faults") << "; nothing was imported\n";
    // The hint is given only when the file was read as UTF-8; with another encoding chosen, the
    // advice would not fit.
    if (plan.NotUtf8 && options.Encoding == "utf-8") {
      std::cerr << "qel import: " << options.File
                << " is not UTF-8; a spreadsheet saved on Windows as \"CSV\" is Windows-1252: try --encoding cp1252\n";
    }
    if (plan.NoCodePage437Code) {
      std::cerr << "qel import: --transliterate writes the characters code page 437 lacks as ASCII letters "
                   "(\xC3\xB8 as o, \xE2\x82\xAC as EUR)\n";
    }
    return kRefused;
  }
  ReportFindings(options, plan);
  // Additions and updates are always named, the other counts only when above zero: "3 added, 0
  // updated, 2 unchanged".
  std::string counts = std::to_string(plan.Added) + " added, " + std::to_string(plan.Updated) + " updated";
  if (plan.Unchanged > 0) counts += ", " + std::to_string(plan.Unchanged) + " unchanged";
  if (plan.EmptyRows > 0) counts += ", " + Plural(static_cast<std::size_t>(plan.EmptyRows), "empty row", "empty rows") + " skipped";
  if (options.DryRun) {
    for (const std::string& line : plan.RowLines) std::cout << line << "\n";
  }
  // Tested before the dry run's own ending, so a dry run that finds nothing to change also returns
  // kNothing. A real import drops its staged files here unapplied, and the database files are not
  // rewritten.
  if (plan.Added == 0 && plan.Updated == 0) {
    release();
    if (plan.Unchanged > 0) {
      std::cout << "Nothing to import: " << options.File << " changes nothing in the " << db.Title << " ("
                << counts << ")\n";
    } else {
      std::cout << "Nothing to import: " << options.File << " has no rows";
      if (plan.EmptyRows > 0) {
        std::cout << " (" << Plural(static_cast<std::size_t>(plan.EmptyRows), "empty row", "empty rows")
                  << " skipped)";
      }
      std::cout << "\n";
    }
    return kNothing;
  }
  // Needs no release(): a dry run has neither lock, staged files nor a registered marker.
  if (options.DryRun) {
    std::cout << "Checked " << options.File << " for the " << db.Title << ": " << counts
              << " (nothing written: --dry-run)\n";
    return kDone;
  }
  std::string error;
  // From here on staged is known to be filled, since a dry run has returned above. The lock is
  // released after the attempt whether it succeeded or not, and only then is the outcome reported.
  const bool applied = tools::ApplyImport(plan, *staged, error);
  release();
  if (!applied) {
    std::cerr << "qel import: " << error << "; nothing was imported\n";
    return kRefused;
  }
  std::cout << "Imported " << options.File << " into the " << db.Title << ": " << counts << "\n";
  return kDone;
}

}  // namespace

// The options live in a shared pointer because the parser writes into their fields after this
// function has returned; the runner's copy keeps them alive until the import runs.
Runner SetupImport(CLI::App& app) {
  auto options = std::make_shared<ImportCommandOptions>();
  app.add_option("FILE", options->File,
                 "The file: CSV with a header line of field names, then one record per line; or the JSON lines "
                 "of qel export --json")
      ->required();
  // The check also guarantees that DatabaseNamed in RunImport is only asked for a known word.
  app.add_option("--db", options->Database, "The database (default: the one whose code column the header names)")
      ->check(CLI::IsMember({"software", "hardware"}));
  app.add_option("--delimiter", options->Delimiter,
                 "What separates the values: \",\", \";\" or tab (default: the one the header line uses)")
      ->check(CLI::IsMember({",", ";", "tab"}));
  app.add_option("--encoding", options->Encoding,
                 "The file's encoding: utf-8 (default, with or without a byte-order mark), cp1252 (Excel's "
                 "\"CSV\" on Windows), latin1 or cp437; UTF-16 is recognised by itself")
      ->check(CLI::IsMember({"utf-8", "cp1252", "latin1", "cp437"}));
  app.add_flag("--json", options->Json, "The file holds JSON lines (default: found from the content)");
  app.add_flag("--update", options->Import.Update, "A row whose code is stored changes that record");
  app.add_flag("--dry-run", options->DryRun, "Check every row and list what it would do; write nothing");
  app.add_flag("--ignore-unknown-columns", options->Import.IgnoreUnknownColumns,
               "Leave out the columns that name no field (default: refuse the file)");
  app.add_flag("--transliterate", options->Import.Transliterate,
               "Write characters that code page 437 lacks as ASCII letters (\xC3\xB8 as o, \xE2\x82\xAC as EUR)");
  app.add_option("--date-order", options->DateOrder,
                 "How slash dates are read: mdy (default, 04/03/2025 is April 3) or dmy (March 4, stored as 03/04/2025)")
      ->check(CLI::IsMember({"mdy", "dmy"}));
  app.add_flag("--strict-values", options->Import.StrictValues,
               "Refuse dates and costs that the sync tables cannot read (default: a warning)");
  app.add_flag("--strict", options->Import.Strict,
               "Refuse codes alike but for case or blanks, and serial numbers another record has (default: a warning)");
  app.add_flag("--accept-reformatted", options->Import.AcceptReformatted,
               "With --update, write values that are only the stored ones written another way (default: keep them)");
  return [options] { return RunImport(*options); };
}

}  // namespace qel
