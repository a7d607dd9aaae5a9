/*
 * Holds the table that ties each subcommand's name and summary to its setup function, and two
 * strings shared by the whole process: the directory qel was started in and the file to remove on
 * a fatal error. The start directory has to be set before UserPath is asked for a path, since
 * until then relative paths come back unchanged.
 */
#include "qel/Commands.h"

#include <cerrno>
#include <cstring>

namespace qel {

namespace {
// A static inside a function is built on first use, so it is ready even for a caller that runs
// during static initialisation.
std::string& StartDirectory() {
  static std::string directory;
  return directory;
}

std::string& PartialFile() {
  static std::string path;
  return path;
}
}  // namespace

// Keeps one path only: a second call replaces the first, and "" clears it once the file is
// complete.
void RemoveOnFatalError(const std::string& path) { PartialFile() = path; }
const std::string& FileToRemoveOnFatalError() { return PartialFile(); }

void SetStartDirectory(const std::string& directory) { StartDirectory() = directory; }

std::string UserPath(const std::string& path) {
  // With the start directory /home/a, "out.csv" becomes "/home/a/out.csv", while "/tmp/out.csv"
  // and "" come back as they are.
  if (path.empty() || path[0] == '/' || StartDirectory().empty()) return path;
  return StartDirectory() + "/" + path;
}

// Reads errno as it stands, so call it right after the failure, before another library call can
// change it.
std::string ErrnoReason() { return errno == 0 ? "" : std::string(": ") + std::strerror(errno); }

const std::vector<Subcommand>& Subcommands() {
  // Built on the first call and kept, so the reference returned stays valid. A new subcommand
  // needs a row here, placed where the help should list it.
  static const std::vector<Subcommand> table = {
      {"init", "Write the site's QEL.CFG (site name and printer type)", SetupInit},
      {"config", "Show the site's QEL.CFG in words", SetupConfig},
      {"export", "Write the records in use as CSV (or JSON lines), in the order of an index or of the data file",
       SetupExport},
      {"import", "Add (or with --update change) records from a CSV file, all or nothing", SetupImport},
      {"search",
       "List every record of both databases with TEXT in a field (case ignored), those whose code is TEXT first",
       SetupSearch},
      {"deleted", "List the deleted records that can still be brought back, newest first", SetupDeleted},
      {"undelete", "Bring a deleted record back (by its code, or --slot N)", SetupUndelete},
      {"journal", "Switch the change journal on or off, show its state, verify its chain, prune old entries",
       SetupJournal},
      {"history", "A record's changes from the journal, oldest first (or every change --since a day)", SetupHistory},
      {"revert", "Put a record back as it was before one journal entry, itself journaled", SetupRevert},
      {"sync", "Mirror the data set into a PostgreSQL database, one transaction per sync", SetupSync},
      {"check", "Check both databases and say what is wrong (--repair: rebuild what is damaged)", SetupCheck},
      {"backup", "Write a checked .tar.gz of the data set (waits for no entry program with --wait)", SetupBackup},
      {"restore", "Put a backup's data set in place (--force over an existing one, backing it up first)",
       SetupRestore},
      {"print", "Turn printed reports (LPT1, or a print job on standard input) into a PDF or text",
       SetupPrint},
      {"labels", "Print asset labels with the records' codes as barcodes (and QR codes), as a PDF or ZPL",
       SetupLabels},
      {"serve", "Show the data set read-only in a web browser (127.0.0.1 unless --users names who may log in)",
       SetupServe},
  };
  return table;
}

}  // namespace qel
