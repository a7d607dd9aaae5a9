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
//
// A file of the set may be a symbolic link to a file kept elsewhere (another
// disk). Its new bytes are staged beside the file the link names and renamed
// there, so the link stays a link and names the new records; the journal
// keeps the name in the directory, which leads to the same file when the
// change is carried out again. A name the new set lacks is removed (a link
// as a link: the file it named is left where it is).
#pragma once

#include <string>
#include <vector>

namespace repair {

constexpr const char* kReplacementJournal = "QEL.RPL";
// FinishReplacement's code for a journal that is not one this system wrote.
constexpr int kDamagedJournal = 1011;
// FinishReplacement's code for something other than a plain file under the
// journal's name (JournalNotAFile says what).
constexpr int kJournalNotAFile = 1013;

struct FileChange {
  std::string Target;  // the file of the data set
  bool Remove = false; // true: the new set has no such file
};

// The name the new contents of `target` are staged under.
std::string StagedName(const std::string& target);

// The file whose contents a replacement of the data set's file `name`
// changes: `name` itself, or the regular file its symbolic link names.
// Returns 0, or platform::dos::kLinkRefused for a link to nothing or to
// something other than a regular file.
int ReplacedFile(const std::string& name, std::string* file);

// StagedName of ReplacedFile(name) (of `name` when that fails).
std::string StagedNameFor(const std::string& name);

// Empty when every change can keep its link, else the one-line reason
// naming the link: a link to nothing or to no regular file, to a file in a
// directory that cannot be written (a read-only file system), to a file
// another name of the set also leads to, or to one of the set's own names.
// Callers refuse before they change (or stage, or back up) anything.
std::string LinksRefused(const std::vector<FileChange>& changes);

// Removes the staged copies of `names` left by a change interrupted before
// its journal was written (beside each name and the file its link names);
// returns those removed. The caller holds the writer locks they belong to
// and has found no journal.
std::vector<std::string> RemoveStagedCopies(const std::vector<std::string>& names);

// The notice for RemoveStagedCopies's result ("" for none).
std::string DescribeStagedCopiesRemoved(const std::vector<std::string>& removed);

// Carries out `changes` as above. Returns 0, kLinkRefused (nothing done)
// when LinksRefused names a reason, or the file service's code of the
// first failure; a failure before the journal was committed leaves the
// old set (the staged files are removed), one after it is completed by the
// next FinishReplacement.
int ReplaceTogether(const std::vector<FileChange>& changes);

// Completes an interrupted replacement when the journal is there. Returns 0
// (with *finished saying whether there was one) or the code of a failure.
int FinishReplacement(bool* finished);

// Removes the journal's temporaries ("QEL.RPL.rebuild-tmp-XXXXXX") that a
// kill left; returns those removed. A journal is written under the writer
// lock of each database the change replaces, so nothing is removed while
// another program holds one of `markers`: each that this process does not
// hold is taken for the moment of the removal (only when there is
// something to remove).
std::vector<std::string> RemoveJournalTemporaries(const std::vector<std::string>& markers);

// True when a journal is there: the files are between two sets.
bool ReplacementPending();

// "" when the journal's name holds nothing or a plain file. Else the one
// line that says what is there instead and what to do: a journal is only
// ever a plain file put there by a rename, so a link (to anything, or to
// nothing), a pipe, a directory or a device under its name is nothing an
// import or restore left, and nothing can complete from it.
std::string JournalNotAFile();

}  // namespace repair
