/*
 * Makes a set of file replacements and removals take effect as one change by writing the list of
 * them down first and then working through it. ReplaceTogether and FinishReplacement both end in
 * CarryOut, so a first run and a repeat after an interruption follow the same path. What they
 * share lies on disk, not in memory: the staged copies and the journal, whose relative name ties
 * the calls to the current directory. A pending journal must be finished before staged copies are
 * cleared, because they hold the contents it still has to put in place.
 */
#include "repair/SetReplacement.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "repair/FileImage.h"
#include "repair/WriterLock.h"

namespace repair {

namespace {

// Compared as a whole line when a journal is read back, so changing this text makes a journal
// already on disk count as damaged.
constexpr const char* kJournalHeader = "qel replacement 1";
constexpr const char* kJournalEnd = "end";

// The most of a journal that is read: one line for each of the nine files
// of a data set, a few dozen bytes each. A longer file under the name is
// no journal of ours, and is never held whole.
constexpr std::uint64_t kJournalLimit = 16 << 10;

// One change replacing A.DAT gives the lines "qel replacement 1", "replace A.DAT" and "end".
Bytes EncodeJournal(const std::vector<FileChange>& changes) {
  std::string text = std::string(kJournalHeader) + "\n";
  for (const FileChange& change : changes) {
    text += (change.Remove ? "remove " : "replace ") + change.Target + "\n";
  }
  text += std::string(kJournalEnd) + "\n";
  return Bytes(text.begin(), text.end());
}

// False for a journal that is not complete (it cannot be one of ours: ours
// appear whole, by rename) or names a file outside the directory.
bool DecodeJournal(const Bytes& bytes, std::vector<FileChange>* changes) {
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  if (!std::getline(in, line) || line != kJournalHeader) return false;
  while (std::getline(in, line)) {
    if (line == kJournalEnd) return true;
    FileChange change;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test; 8 and 7 are the lengths of "replace " and "remove " with their blank.
    if (line.rfind("replace ", 0) == 0) {
      change.Target = line.substr(8);
    } else if (line.rfind("remove ", 0) == 0) {
      change.Target = line.substr(7);
      change.Remove = true;
    } else {
      return false;
    }
    if (change.Target.empty() || change.Target.find('/') != std::string::npos) return false;
    changes->push_back(change);
  }
  // The lines ran out before the end line, so the list may be cut short. Entries already added to
  // changes must then be ignored.
  return false;
}

// Keeps the slash: "/d/A.DAT" gives "/d/", and a bare "A.DAT" gives "".
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

int CarryOut(const std::vector<FileChange>& changes) {
  platform::FileSystem& fs = platform::Files();
  std::set<std::string> directories;  // of link targets elsewhere
  for (const FileChange& change : changes) {
    std::string file = change.Target;
    int code = change.Remove ? fs.Remove(change.Target) : ReplacedFile(change.Target, &file);
    if (!change.Remove && code == 0) {
      // The staged name is built from the file a link leads to, so the rename stays within one
      // directory and the link itself is not overwritten.
      code = fs.Rename(StagedName(file), file);
      if (file != change.Target) directories.insert(file);
    }
    // Not there: done before the interruption.
    if (code != 0 && code != platform::dos::kFileNotFound) return code;
  }
  std::set<std::string> synced;
  for (const std::string& file : directories) {
    // The set holds file paths, so two files in "/d/" would ask for the same commit twice; the
    // second insert fails and is skipped.
    if (!synced.insert(DirectoryOf(file)).second) continue;
    if (int code = fs.SyncDirectoryOf(file); code != 0) return code;
  }
  // The renames must be on disk before the journal goes. Otherwise a power loss could keep the
  // journal's removal but lose a rename, with nothing left to repeat it from.
  if (int code = fs.SyncDirectoryOf(kReplacementJournal); code != 0) return code;
  if (int code = fs.Remove(kReplacementJournal); code != 0 && code != platform::dos::kFileNotFound) return code;
  // Commits the removal too, as a journal that came back after a power loss would be carried out
  // again, removals included.
  return fs.SyncDirectoryOf(kReplacementJournal);
}

}  // namespace

std::string StagedName(const std::string& target) { return target + ".qel-new"; }

int ReplacedFile(const std::string& name, std::string* file) {
  return platform::ReplacementTarget(name, platform::LinkRule::kReplaceTarget, file);
}

std::string StagedNameFor(const std::string& name) {
  std::string file;
  return StagedName(ReplacedFile(name, &file) == 0 ? file : name);
}

std::string LinksRefused(const std::vector<FileChange>& changes) {
  // Every name's file by its full path: a link to another name of the set
  // shows up as two changes of one file, which would lose one of them.
  std::map<std::string, std::vector<std::string>> namesOfFile;
  for (const FileChange& change : changes) {
    char full[PATH_MAX];
    // A name that does not exist yet has no full path and is left out. Names to be removed are
    // counted as well, so a link to a file that the same change removes is refused.
    if (::realpath(change.Target.c_str(), full) != nullptr) namesOfFile[full].push_back(change.Target);
  }
  for (const FileChange& change : changes) {
    if (change.Remove) continue;
    std::string file;
    if (ReplacedFile(change.Target, &file) != 0) {
      return change.Target + " is a symbolic link to nothing or to something that is not a file";
    }
    if (file == change.Target) continue;
    // The lookup relies on ReplacedFile giving a followed link's file as the same full path that
    // realpath gives.
    if (const std::vector<std::string>& names = namesOfFile[file]; names.size() > 1) {
      const std::string& other = names[0] == change.Target ? names[1] : names[0];
      return change.Target + " is a symbolic link to the file " + other + " also leads to (" + file + ")";
    }
    if (platform::Files().DirectoryWritable(file) != 0) {
      return change.Target + " is a symbolic link to " + file + ", whose directory cannot be written";
    }
  }
  return {};
}

std::vector<std::string> RemoveStagedCopies(const std::vector<std::string>& names) {
  std::vector<std::string> removed;
  for (const std::string& name : names) {
    if (platform::Files().Remove(StagedName(name)) == 0) removed.push_back(StagedName(name));
    const std::string beside = StagedNameFor(name);
    // For a plain file both staged names are equal, and the second removal is skipped.
    if (beside != StagedName(name) && platform::Files().Remove(beside) == 0) removed.push_back(beside);
  }
  return removed;
}

std::string DescribeStagedCopiesRemoved(const std::vector<std::string>& removed) {
  if (removed.empty()) return {};
  std::string line = "Removed the copies of an import or restore that ended before it began:";
  for (std::size_t i = 0; i < removed.size(); ++i) line += (i == 0 ? " " : ", ") + removed[i];
  return line;
}

int ReplaceTogether(const std::vector<FileChange>& changes) {
  int code = LinksRefused(changes).empty() ? 0 : platform::dos::kLinkRefused;
  if (code != 0 || (code = ReplaceFileAtomically(kReplacementJournal, EncodeJournal(changes))) != 0) {
    for (const FileChange& change : changes) {
      if (!change.Remove) platform::Files().Remove(StagedNameFor(change.Target));
    }
    return code;
  }
  // From here a failure leaves the staged copies in place, since FinishReplacement needs them to
  // go on.
  return CarryOut(changes);
}

int FinishReplacement(bool* finished) {
  *finished = false;
  // Looked at before the read, because opening a pipe under this name could block.
  if (!JournalNotAFile().empty()) return kJournalNotAFile;
  Bytes bytes;
  int code = ReadWholeFile(kReplacementJournal, &bytes, kJournalLimit);
  if (code == platform::dos::kFileNotFound) return 0;
  if (code == kFileTooLarge) return kDamagedJournal;
  if (code != 0) return code;
  std::vector<FileChange> changes;
  if (!DecodeJournal(bytes, &changes)) return kDamagedJournal;
  *finished = true;
  // The flag is already true even if this fails, so callers must look at the returned code first.
  return CarryOut(changes);
}

bool ReplacementPending() {
  int code = 0;
  ActualName(kReplacementJournal, &code);
  // Only a definite "not found" means no journal; any other lookup error counts as pending.
  return code != platform::dos::kFileNotFound;
}

std::vector<std::string> RemoveJournalTemporaries(const std::vector<std::string>& markers) {
  const std::vector<std::string> temporaries = platform::TemporariesOf(kReplacementJournal);
  if (temporaries.empty()) return {};
  std::vector<std::pair<std::string, bool>> taken;  // each marker taken here, and whether it was there before
  bool nobodyWriting = true;
  for (const std::string& marker : markers) {
    // A lock this process already holds is not added to the taken list, so the release at the end
    // leaves it alone.
    if (WriterLockHeldHere(marker)) continue;
    const LockResult lock = TakeWriterLock(marker);
    if (lock.Outcome != LockOutcome::kTaken) {
      nobodyWriting = false;
      break;
    }
    taken.emplace_back(marker, lock.MarkerWasPresent);
  }
  std::vector<std::string> removed;
  // When another writer was found the loop runs over an empty list instead of returning, so the
  // locks taken so far are still released.
  for (const std::string& temporary : nobodyWriting ? temporaries : std::vector<std::string>{}) {
    if (platform::Files().Remove(temporary) == platform::dos::kOk) removed.push_back(temporary);
  }
  // A marker that was there tells of its database's unclean end: it stays.
  for (const auto& [marker, wasThere] : taken) ReleaseWriterLock(marker, !wasThere);
  return removed;
}

std::string JournalNotAFile() {
  int code = 0;
  const std::string name = ActualName(kReplacementJournal, &code);
  struct stat st {};
  // lstat looks at the link itself, so even a link to a plain file gets past this test and is
  // reported below.
  if (code == platform::dos::kFileNotFound || lstat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  std::string what = WhyNotAFile(name);
  if (what.empty()) what = "is a symbolic link to a file";
  return name + " " + what + ", not the journal an interrupted import or restore leaves; remove it";
}

}  // namespace repair
