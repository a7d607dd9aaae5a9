// The files that make up a data set: QEL.CFG and the four files of each
// database, and the writer locks of both databases taken together.
#pragma once

#include <string>
#include <vector>

#include "records/DatabaseLayout.h"

namespace tools {

struct DataSetFile {
  std::string Name;                                  // as this system names it
  const records::DatabaseLayout* Database = nullptr;  // null for QEL.CFG
  bool IsDataFile = false;
  bool IsJournal = false;  // the change journal, on or kept (journal/JournalFiles.h)
};

// QEL.CFG, then each database's data file, its three indexes and its
// change journal (on, or kept while off): a backup carries the journal with
// the records it describes, and a restore brings it back with them.
const std::vector<DataSetFile>& DataSetFiles();

// The name under which `name` is found in the current directory (a DOS copy
// may have another case); empty when it is not there.
std::string FoundName(const std::string& name);

// Both databases: the software one, then the hardware one.
const std::vector<const records::DatabaseLayout*>& Databases();

// The database the command line names "software" or "hardware".
const records::DatabaseLayout* DatabaseNamed(const std::string& word);

// When an import or restore was interrupted (its journal is still there),
// says so on standard error as `command` and returns true: the files are
// between two sets until a writer completes the change.
bool RefuseWhileReplacing(const std::string& command);

// When a file of either database is there but is no regular file (a pipe, a
// directory, a device, a link to nothing), says so on standard error as
// `command` and returns true: a reader would find no records where the file
// stands, or wait on it.
bool RefuseNonFiles(const std::string& command);

// The writer locks of both databases, taken through the recovery the entry
// programs run at start-up (so an interrupted writer's files are brought
// back into step first), and released when this goes away.
class DataSetLock {
 public:
  DataSetLock() = default;
  ~DataSetLock();
  DataSetLock(const DataSetLock&) = delete;
  DataSetLock& operator=(const DataSetLock&) = delete;

  // Takes both locks, waiting for a holder to end when `wait`. False with
  // `message` (naming the database in use) when one cannot be taken; then
  // none is held. A database that cannot be written here (a read-only data
  // set, which no entry program can be changing) is left unlocked.
  bool Take(bool wait, std::string& message, std::vector<std::string>& notices);
  // For a command that changes the files only by whole-file renames (or
  // only reads them): a caught signal removes the markers held (and those
  // created by a Take that follows), so the next start does not take the
  // command's end for an unclean one.
  void ReleaseOnTermination();
  void Release();

 private:
  std::vector<const records::DatabaseLayout*> held_;
  std::vector<int> cleanups_;
};

}  // namespace tools
