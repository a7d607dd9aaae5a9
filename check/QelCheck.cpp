/*
 * Checks the two databases of one data set in turn and turns what it finds into a report and a
 * single exit code. RunQelCheck reads the command line, enters the directories and refuses a place
 * that holds no file of either database, then hands each layout to CheckOne. CheckOne takes the
 * writer lock first when it is to repair, checks, repairs, checks again, and settles the journal
 * before it lets the lock go. The file names are relative, so the directories must be entered
 * before anything else looks at a file. The exit codes grow with severity, which lets the worse of
 * two results be picked by comparison.
 */
#include "check/QelCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "journal/JournalFiles.h"
#include "journal/Reconcile.h"
#include "cli/CommandLine.h"
#include "records/DatabaseLayout.h"
#include "repair/DatabaseCheck.h"
#include "repair/SetReplacement.h"
#include "repair/WriterLock.h"

namespace check {

namespace {

// Prints the counts of whatever could be read and passes over the rest in silence, since missing
// or unreadable files are left to the problem list. A Depth of 1 gives "1 level," and a Depth of 3
// gives "3 levels,".
void Describe(const repair::DatabaseCheck& check, std::ostream& out) {
  // A data file that could not be read has no counts to give.
  if (check.DataPresent && check.DataReadCode == 0) {
    out << "  " << check.DataName << ": " << check.DataFile.InUse.size() << " records in use, "
        << check.DataFile.Deleted.size() << " deleted\n";
  }
  for (const repair::IndexStatus& index : check.Indexes) {
    if (!index.Present || index.ReadCode != 0) continue;
    out << "  " << index.Name << ": " << index.File.Keys << " keys, "
        << index.File.Depth << (index.File.Depth == 1 ? " level, " : " levels, ")
        << index.File.Pages << " pages (" << index.File.FreePages << " free)\n";
  }
}

void ListProblems(const std::vector<std::string>& problems, std::ostream& out) {
  for (const std::string& problem : problems) out << "  problem: " << problem << "\n";
}

// Who holds the database's writer lock, as its marker names them.
std::string HolderOf(const records::DatabaseLayout& layout) {
  // The marker may yield no name, and the message still needs a subject, so an empty answer
  // becomes "another program".
  const std::string holder = repair::LockHolder(layout.MarkerFileName);
  return holder.empty() ? "another program" : holder;
}

// Checks (and with `repairing` repairs) one database; returns its exit code.
int CheckOne(const records::DatabaseLayout& layout, bool repairing, const std::string& stamp,
             std::ostream& out) {
  out << layout.Title << " (" << layout.DataFileName << "):\n";
  bool lockTaken = false;
  bool markerFound = false;
  if (repairing) {
    // A repair starts only once the lock is held. Any other outcome returns before a file is
    // checked or changed, and there is then no lock to release.
    repair::LockResult lock = repair::TakeWriterLock(layout.MarkerFileName);
    if (lock.Outcome != repair::LockOutcome::kTaken) {
      out << "  problem: cannot repair: "
          << (lock.Outcome == repair::LockOutcome::kHeld
                  ? HolderOf(layout) + " has the database open for writing"
                  : lock.NotRegular ? repair::DescribeLockFailure(layout.MarkerFileName, lock)
                  : std::string("the lock file ") + layout.MarkerFileName + " cannot be created (" +
                        std::strerror(lock.Errno) + ")")
          << "\n";
      return kProblems;
    }
    lockTaken = true;
    // Kept from the moment the lock was taken, because the decision about the journal further down
    // depends on whether a marker was already there.
    markerFound = lock.MarkerWasPresent;
    repair::CutNeverUsedSlots(layout);
  } else if (repair::WriterLockHeld(layout.MarkerFileName)) {
    out << "  note: another program has the database open for writing; what it has not yet\n"
           "  flushed may show here as problems\n";
  } else {
    // Asked only when no writer holds the lock: the marker of a running program says nothing about
    // how an earlier one ended.
    markerFound = repair::MarkerPresent(layout.MarkerFileName);
  }

  if (lockTaken || !repair::WriterLockHeld(layout.MarkerFileName)) {
    for (const std::string& name : repair::RemoveStaleTemporaries(layout)) {
      out << "  removed: " << name << ", a temporary file left by an interrupted repair\n";
    }
  }
  repair::DatabaseCheck check = repair::CheckDatabase(layout);
  int result = kAllWell;
  // An absent database is no fault and leaves the result at kAllWell. A data set with only one of
  // the two databases can therefore still end with exit code 0, though the absent one is not
  // called well.
  if (check.Absent()) {
    out << "  no files: this data set has no " << layout.Title << "\n";
  } else {
    Describe(check, out);
    std::vector<std::string> problems = check.Problems();
    ListProblems(problems, out);
    if (!problems.empty() && !repairing) {
      result = kProblems;
    } else if (!problems.empty()) {
      repair::RepairOptions options;
      options.BackupStamp = stamp;
      options.FixRecordSize = true;
      repair::RepairResult repaired = repair::RepairDatabase(check, options);
      for (const std::string& backup : repaired.Backups) out << "  backup written: " << backup << "\n";
      for (const std::string& notice : repaired.Notices) out << "  repaired: " << notice << "\n";
      for (const std::string& failure : repaired.Failures) out << "  not repaired: " << failure << "\n";
      // The verdict comes from a second check of the files, not from the failures the repair
      // reported. Only an empty problem list here earns kRepaired; one problem left makes it
      // kProblems.
      repair::DatabaseCheck after = repair::CheckDatabase(layout);
      std::vector<std::string> remaining = after.Problems();
      if (remaining.empty()) {
        out << "  after the repair all is well\n";
        Describe(after, out);
        result = kRepaired;
      } else {
        out << "  after the repair " << remaining.size() << " problems remain:\n";
        ListProblems(remaining, out);
        result = kProblems;
      }
    }
  }
  if (result == kAllWell && !check.Absent()) out << "  all is well\n";
  if (markerFound) {
    out << "  note: the last program that changed it did not end normally ("
        << layout.MarkerFileName << " was present)\n";
  }
  // The journal of an interrupted writer, as the start-up recovery does it.
  if (lockTaken && result != kProblems && (markerFound || result == kRepaired)) {
    const journal::Reconciled reconciled = journal::Reconcile(layout);
    if (reconciled.Code != 0) {
      out << "  not repaired: the change journal " << journal::JournalName(layout) << " cannot be written\n";
      // Lowering the result here also changes how the lock is released below, since a failed
      // journal counts as a problem left.
      result = kProblems;
    } else if (const std::string line = journal::DescribeReconciled(layout, reconciled); !line.empty()) {
      out << "  repaired: " << line << "\n";
    }
  }
  // Comes after the journal step because that step can still turn the result into kProblems, and
  // the release is told whether the database ended up clean. Without --repair no lock was taken
  // here, so none is released.
  if (lockTaken) {
    // A repaired, clean database needs no check at the next start.
    repair::ReleaseWriterLock(layout.MarkerFileName, result != kProblems);
  }
  return result;
}

// True when something has the name of a file of either database here
// (a link too, even one to nothing: the check then says what it is).
bool HoldsADataSet() {
  auto named = [](const std::string& name) {
    struct stat st {};
    return lstat(name.c_str(), &st) == 0;
  };
  for (const records::DatabaseLayout* layout : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    if (named(layout->DataFileName)) return true;
    // One index file is enough. A data set that has lost its data file is then checked and
    // reported instead of being turned away as a wrong directory.
    for (const auto& index : layout->Indexes) {
      if (named(index.FileName)) return true;
    }
  }
  return false;
}

std::string CurrentDirectory() {
  // With a null buffer getcwd allocates the text itself, so it is copied into a string and then
  // freed. On failure the path is null, "." stands in for it, and freeing null does nothing.
  char* path = getcwd(nullptr, 0);
  const std::string directory = path != nullptr ? path : ".";
  std::free(path);
  return directory;
}

const cli::Program& QelCheckProgram() {
  // Built once and kept for the whole run, so the returned reference stays valid. UsageExit is set
  // to 3 because the shared default of 2 already means that problems remain.
  static const cli::Program program{
      .Name = "qelcheck",
      .Operands = "[DIR]",
      .Summary = "Check both databases of the data set in DIR (the current directory by\n"
                 "default) against every rule of the keyed files and report in plain words\n"
                 "what is wrong. Without --repair nothing is changed.\n"
                 "\n"
                 "Exit status: 0 all is well; 1 problems were found and all of them\n"
                 "repaired; 2 problems remain; 3 usage error, DIR cannot be entered, or\n"
                 "it holds no data set.\n",
      .Flags = {{"repair", "rebuild what is damaged, after a backup copy of each file"}},
      .MaxOperands = 1,
      .UsageExit = kUsage,
  };
  return program;
}

}  // namespace

int RunQelCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::string& name) {
  cli::Request request;
  if (auto exit = cli::ReadCommandLine(args, QelCheckProgram(), &request, out, err)) return *exit;
  const bool repairing = request.Has("repair");
  // The operand goes behind the -C directories, and each is entered relative to the one before:
  // "-C a b" ends in a/b.
  if (!request.Operands.empty()) request.Directories.push_back(request.Operands.front());
  for (const std::string& directory : request.Directories) {
    if (chdir(directory.c_str()) != 0) {
      err << name << ": cannot enter " << directory << ": " << std::strerror(errno) << "\n";
      return kUsage;
    }
  }
  if (!HoldsADataSet()) {
    // A wrong directory must not pass as a healthy one (a cron line would
    // report success for ever).
    err << name << ": no data set here: neither " << records::SoftwareLayout().DataFileName << " nor "
        << records::HardwareLayout().DataFileName << " (nor their index files) is in " << CurrentDirectory()
        << "\n";
    return kNoDataSet;
  }
  // Taken once, so the backups of both databases from one run carry the same stamp.
  const std::string stamp = repair::BackupStampNow();
  int worst = kAllWell;
  // Never a journal of ours: no writer can start here until it is gone.
  if (const std::string why = repair::JournalNotAFile(); !why.empty()) {
    out << "problem: " << why << "\n";
    // The checks below still run, but the exit code can no longer fall below 2.
    worst = kProblems;
  }
  for (const std::string& name : repair::RemoveJournalTemporaries(
           {records::SoftwareLayout().MarkerFileName, records::HardwareLayout().MarkerFileName})) {
    out << "removed: " << name << ", a temporary file left by an interrupted import or restore\n";
  }
  for (const records::DatabaseLayout* layout :
       {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    // Starts at kProblems so that a check cut short by lack of memory counts as a failure. The
    // exception is caught for each database separately, and the other one still gets its turn.
    int result = kProblems;
    try {
      result = CheckOne(*layout, repairing, stamp, out);
    } catch (const std::bad_alloc&) {
      out << "  problem: not enough memory to check the " << layout->Title << "\n";
      repair::ReleaseWriterLock(layout->MarkerFileName, false);  // the marker stays
    }
    // Keeps the more severe result: a repaired first database (1) and a damaged second one (2)
    // give 2.
    worst = std::max(worst, result);
  }
  out << name
      << (worst == kAllWell ? ": all is well\n"
          : worst == kRepaired ? ": problems were found and repaired\n"
                               : ": problems remain\n");
  return worst;
}

}  // namespace check
