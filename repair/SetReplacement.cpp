/*
 * Makes a change of several files survive a crash by committing the list of changes to a journal
 * and then working through it. ReplaceTogether encodes the journal and hands the list to CarryOut;
 * FinishReplacement decodes a journal left behind and calls the same CarryOut. The journal is
 * removed last, so until then the work can be repeated.
 */
#include "repair/SetReplacement.h"

#include <memory>
#include <sstream>

#include "platform/Files.h"
#include "repair/FileImage.h"

namespace repair {

namespace {

constexpr const char* kJournalHeader = "qel replacement 1";
constexpr const char* kJournalEnd = "end";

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
    // Only the end line makes the list complete: a text that runs out before it returns false,
    // even when each line so far was valid.
    if (line == kJournalEnd) return true;
    FileChange change;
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
  return false;
}

int CarryOut(const std::vector<FileChange>& changes) {
  platform::FileSystem& fs = platform::Files();
  for (const FileChange& change : changes) {
    int code = change.Remove ? fs.Remove(change.Target) : fs.Rename(StagedName(change.Target), change.Target);
    // Not there: done before the interruption.
    if (code != 0 && code != platform::dos::kFileNotFound) return code;
  }
  // The renames must be on disk before the journal goes; otherwise a crash could bring back old
  // files with nothing left to say that the change needs finishing.
  if (int code = fs.SyncDirectoryOf(kReplacementJournal); code != 0) return code;
  if (int code = fs.Remove(kReplacementJournal); code != 0 && code != platform::dos::kFileNotFound) return code;
  return fs.SyncDirectoryOf(kReplacementJournal);
}

}  // namespace

std::string StagedName(const std::string& target) { return target + ".qel-new"; }

int ReplaceTogether(const std::vector<FileChange>& changes) {
  if (int code = ReplaceFileAtomically(kReplacementJournal, EncodeJournal(changes)); code != 0) {
    // Without a journal no later start would finish the change, so the staged files are dropped; a
    // removal has none.
    for (const FileChange& change : changes) {
      if (!change.Remove) platform::Files().Remove(StagedName(change.Target));
    }
    return code;
  }
  return CarryOut(changes);
}

int FinishReplacement(bool* finished) {
  *finished = false;
  Bytes bytes;
  int code = ReadWholeFile(kReplacementJournal, &bytes);
  if (code == platform::dos::kFileNotFound) return 0;
  if (code != 0) return code;
  std::vector<FileChange> changes;
  // The whole journal is decoded before CarryOut starts, so a bad line near its end leaves the
  // targets untouched.
  if (!DecodeJournal(bytes, &changes)) return kDamagedJournal;
  *finished = true;
  return CarryOut(changes);
}

bool ReplacementPending() {
  int code = 0;
  ActualName(kReplacementJournal, &code);
  return code != platform::dos::kFileNotFound;
}

}  // namespace repair
