// Appends entries to a database's journal file, each chained to the one
// before. A writer opens it once, before its first change.
//
// The order that keeps the journal and the records in step (the writer's
// side of it; the other side is Reconcile.h):
//  1. the entry is appended (one write) before the record is touched, so a
//     kill at any moment leaves no change without its entry;
//  2. the journal is committed to disk before the data file is (Sync,
//     called by every flush and close of the database), so a power loss,
//     which loses at most the writes since each file's last commit, loses
//     an entry only together with its change;
//  3. a change refused after its entry was written (an index that does
//     not agree) gets an "unmade" entry at once;
//  4. an entry that cannot be written (a full disk, a read-only journal)
//     stops the change before anything else is written; a partial line is
//     cut off again.
// What an interrupted writer leaves (entries whose change never reached the
// data file) the next writer's start-up recovery finds and marks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "journal/Entry.h"
#include "journal/JournalFiles.h"
#include "platform/Files.h"

namespace journal {

class Appender {
 public:
  Appender() = default;
  Appender(Appender&&) = default;
  Appender& operator=(Appender&&) = default;
  ~Appender();

  // Opens the journal file `name` for appending: 0, or the file service's
  // code (kFileNotFound when it is not there: journaling is off). A last
  // line cut short (a write torn by a power loss) is cut off.
  int Open(const std::string& name);
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Name() const { return name_; }

  // Fills in the entry's number, time, writer and prev, appends its line
  // and returns 0, or the file service's code with nothing appended.
  int Append(Entry& entry);
  // Appends several entries with one write: all or none.
  int AppendAll(std::vector<Entry>& entries);
  // The same in steps, for many entries (an import's) that need not be
  // kept: each is numbered, chained and encoded as it is staged, and
  // nothing reaches the file before WriteStaged, which writes them all or
  // none (and on failure drops them, as DropStaged does).
  void Stage(Entry& entry);
  int WriteStaged();
  void DropStaged();
  // Commits what was appended to disk.
  int Sync();
  void Close();

  std::int64_t LastSeq() const { return lastSeq_; }
  // For a journal written anew without the entries before it (a prune
  // that kept none): the next entry follows entry `seq` whose hash is `hash`.
  void ChainAfter(std::int64_t seq, std::string hash) {
    lastSeq_ = seq;
    lastHash_ = std::move(hash);
  }

 private:
  void Stamp(Entry& entry);
  int Write(const std::string& lines);

  std::string name_;
  std::unique_ptr<platform::File> file_;
  std::uint64_t size_ = 0;
  std::int64_t lastSeq_ = 0;
  std::string lastHash_ = kNoHash;
  Writer writer_;
  bool unsynced_ = false;
  std::string staged_;
  std::int64_t stagedFromSeq_ = 0;
  std::string stagedFromHash_;
};

}  // namespace journal
