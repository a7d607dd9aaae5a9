// Replacing several files of a data set as one change (an import, a
// restore), so that a crash or kill at any moment leaves either all the old
// files or all the new ones once the next writer has started:
//
//  1. the caller writes every new file complete beside its target, under a
//     name of StagedName, and commits it;
//  2. ReplaceTogether writes the journal QEL.RPL naming every change and
//     commits it (written under a temporary name and renamed, so a journal
//     is either complete or absent): from this moment the change counts as
//     made;
//  3. it renames each staged file over its target (and removes the files
//     the new set does not have), commits the directory, and removes the
//     journal.
//
// A journal found later means step 3 was interrupted: FinishReplacement
// carries it out again (a staged file already renamed is simply not there
// any more). The entry programs' recovery calls it after taking the writer
// lock, before it checks the files; so does every qel command that writes.
// Before the journal exists nothing of the old set has been touched, and
// the staged files left by a crash are ignored and overwritten next time.
#pragma once

#include <string>
#include <vector>

namespace repair {

constexpr const char* kReplacementJournal = "QEL.RPL";
// FinishReplacement's code for a journal that is not one this system wrote.
constexpr int kDamagedJournal = 1011;

struct FileChange {
  std::string Target;  // the file of the data set
  bool Remove = false; // true: the new set has no such file
};

// The name the new contents of `target` are staged under.
std::string StagedName(const std::string& target);

// Carries out `changes` as above. Returns 0, or the file service's code of
// the first failure; a failure before the journal was committed leaves the
// old set (the staged files are removed), one after it is completed by the
// next FinishReplacement.
int ReplaceTogether(const std::vector<FileChange>& changes);

// Completes an interrupted replacement when the journal is there. Returns 0
// (with *finished saying whether there was one) or the code of a failure.
int FinishReplacement(bool* finished);

// True when a journal is there: the files are between two sets.
bool ReplacementPending();

}  // namespace repair
