// What `qel journal` does to a database's journal: switching it on and off,
// its state, and pruning old entries. The caller holds the database's
// writer lock for anything that changes a file, so that no writer appends
// meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "journal/Entry.h"
#include "records/DatabaseLayout.h"

namespace journal {

enum class Switched {
  kDone,     // switched as asked
  kAlready,  // it was so already
  kFailed,   // the file service refused; see Code
};

struct SwitchResult {
  Switched Outcome = Switched::kDone;
  int Code = 0;
  bool Resumed = false;  // on: the history kept by off was taken up again
};

// On: the kept history (qelS.JNO) is renamed back, or an empty journal is
// made; either way an "on" entry names the data file's slot count. Off: the journal is renamed to the kept name, history and all.
SwitchResult TurnOn(const records::DatabaseLayout& layout);
SwitchResult TurnOff(const records::DatabaseLayout& layout);

// The file that holds the history: the journal while on, the kept file
// while off; empty when there is neither.
std::string HistoryFile(const records::DatabaseLayout& layout);

struct JournalState {
  bool On = false;
  std::string File;     // HistoryFile
  std::uint64_t Size = 0;
  std::int64_t Entries = 0;
  std::optional<Entry> First, Last;
  int Code = 0;         // a failure to read it
};
JournalState StateOf(const records::DatabaseLayout& layout);

struct Pruned {
  int Code = 0;              // the file service's code of a failure
  std::string Refused;       // why nothing was done (a journal that does not verify)
  std::int64_t Dropped = 0;
  std::int64_t Kept = 0;
};

// Drops the entries written before `date` (YYYY-MM-DD, UTC) from the
// journal while it is on, and appends a prune entry that names the first
// entry kept and its prev, which verify then starts the chain from. The
// journal is written anew beside itself and renamed over it.
Pruned Prune(const records::DatabaseLayout& layout, const std::string& date);

}  // namespace journal
