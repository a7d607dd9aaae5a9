// What an entry program calls around its use of a database, so that no
// sequence of kills, power losses, full disks or fatal errors loses a stored
// record or leaves the four files out of step, and so that only one program
// writes a database at a time.
//
//   start-up, after QEL.CFG was read, before OpenDatabase:
//       std::vector<std::string> notices;
//       repair::OpenResult r = repair::PrepareForWriting(layout, &notices);
//       if (!r.Ready()) -> end the program showing r.Message (nothing changed)
//       ... OpenDatabase, draw the screen, show each notice on row 25 ...
//   shutdown, after CloseDatabase has closed all four files:
//       repair::FinishWriting(layout);
//
// Any other way out of the program (killed, power lost, fatal error report,
// Ctrl-C, terminal closed) leaves the marker behind, and the next
// PrepareForWriting checks the four files and repairs them.
#pragma once

#include <string>
#include <vector>

#include "records/DatabaseLayout.h"

namespace repair {

enum class OpenOutcome {
  kReady,       // the lock is held; the files are in step (or absent)
  kInUse,       // another program has the database open for writing
  kReadOnly,    // the data set cannot be written here
  kCannotOpen,  // a file exists but cannot be opened; or a repair failed
};

struct OpenResult {
  OpenOutcome Outcome = OpenOutcome::kCannotOpen;
  std::string Message;      // when not ready: one line naming the file
  bool UncleanEnd = false;  // the last writer did not end through Quit
  bool Ready() const { return Outcome == OpenOutcome::kReady; }
};

// Takes the database's writer lock and makes its files safe to open for
// writing, in this order, changing nothing before the lock is held and
// nothing at all when it refuses:
//  1. the data file and each index file that exist must open for reading
//     and writing (else kReadOnly for a read-only file, kCannotOpen for any
//     other error: the message names the file);
//  2. the lock is taken (kInUse when another program holds it; kReadOnly
//     when the directory does not let the marker be created);
//  3. after an unclean end (marker found), or when an index file is missing
//     beside the data file, the four files are checked and brought back
//     into step: free chain and header from the in-use markers, each index
//     rebuilt from the records in use when it is missing, damaged or
//     disagrees with them. Also when a file's length is not a whole
//     number of records: the partial last record is cut off, after a
//     backup copy of every file changed (NAME.bak-YYYYMMDD-HHMMSS). After
//     an unclean end or a partial record one notice sums the repair up and
//     the details go to layout.RecoveryLogName; otherwise (an index missing
//     after a clean end) one notice per repaired file is appended. Notices
//     are at most kNoticeWidth characters (RecoveryReport.h), for the
//     error line. A file whose header names another record or page size
//     is left alone: the kit's open reports the mismatch (qelcheck
//     --repair mends it).
// When the data file does not exist the caller creates all four files.
OpenResult PrepareForWriting(const records::DatabaseLayout& layout,
                             std::vector<std::string>* notices);

// The message of kInUse: "The software database (qelS.DAT) is in use by
// another program".
std::string InUseMessage(const records::DatabaseLayout& layout);

// The same naming the holder when its marker names one still running
// (WriterLock.h): "The software database (qelS.DAT) is in use by
// qel import (process 4242)". For the commands that refuse; the entry
// programs' screen keeps InUseMessage.
std::string InUseNamingHolder(const records::DatabaseLayout& layout);

// What a command that refuses says for a `result` that is not ready: its
// Message, naming the holder of the lock for kInUse.
std::string RefusalOf(const records::DatabaseLayout& layout, const OpenResult& result);

// After CloseDatabase: commits the four files to disk, removes the marker
// and releases the lock. Only this records a clean end.
void FinishWriting(const records::DatabaseLayout& layout);

}  // namespace repair
