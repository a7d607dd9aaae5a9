// The writer lock and unclean-end marker of a database: one small file
// beside the data set (e.g. "qelS.LCK"). An entry program creates it and
// holds an exclusive flock on it while it has the database open for
// writing, and removes it only after the four files have been closed. So a
// marker found at start-up means that the last writer did not end through
// Quit, and the lock, which the system drops when a process dies, keeps a
// second writer out without ever outliving its holder.
//
// The marker names its holder, for the refusals of the programs it keeps
// out:
//
//   open for writing by process 4242
//   program software_db
//
// The first line is the one every version has written; the second came
// later and a reader of the first line alone never looks past it. Only
// the marker's existence tells of an unclean end: its lines are rewritten
// by each taker, a marker left behind included.
#pragma once

#include <string>

namespace repair {

enum class LockOutcome {
  kTaken,              // this program now holds the lock
  kHeld,               // another program holds it
  kReadOnlyDirectory,  // the marker cannot be created here (no write access)
  kError,              // another failure; see Errno
};

struct LockResult {
  LockOutcome Outcome = LockOutcome::kError;
  bool MarkerWasPresent = false;  // true: the last writer ended uncleanly
  int Errno = 0;
  bool NotRegular = false;  // kError: a link, pipe, directory or device has the marker's name
};

// Creates (or opens) the marker in the current directory, takes the lock
// without waiting and commits the marker to disk. A lock this process
// still holds on the same file from an earlier run (an in-process test
// whose program was abandoned) is dropped first, as the death of that
// program would have dropped it.
LockResult TakeWriterLock(const std::string& markerName);

// The name the markers this process takes give as the program (by default
// the name it was started under, e.g. "software_db"; qel gives its
// subcommand too, "qel import").
void NameLockHolder(const std::string& program);

// Who holds the marker's lock as the marker names them, e.g. "software_db
// (process 4242)"; "" when it names nobody that is still running (a
// marker being written, or one of a program that ended).
std::string LockHolder(const std::string& markerName);

// The one-line reason a lock could not be taken (kError or
// kReadOnlyDirectory), naming the marker.
std::string DescribeLockFailure(const std::string& markerName, const LockResult& result);

// From now on a marker this process creates is removed if a caught signal
// ends it (platform/TerminationCleanup.h): for a command that changes the
// files only by whole-file renames, or only reads them, whose end by a
// signal is no unclean end.
void RemoveCreatedMarkersOnTermination();

// Removes the marker (when `removeMarker`), commits the directory, and
// releases the lock. Does nothing when this process does not hold it.
void ReleaseWriterLock(const std::string& markerName, bool removeMarker);

// True when some program holds the lock (the marker exists and cannot be
// locked); never creates the marker.
bool WriterLockHeld(const std::string& markerName);

// True when this process holds the lock.
bool WriterLockHeldHere(const std::string& markerName);

// True when the marker exists.
bool MarkerPresent(const std::string& markerName);

}  // namespace repair
