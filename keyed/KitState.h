// The kit's state besides StatusOk, in one object (the program's default
// one, which InitKit starts afresh, or a reader's own: ReaderKit.h): the program's choices (fatal reporting, read-only), the
// named operations in progress and the fatal report they raise, the
// registry of open handles (HandleRegistry.h) and the page stack with the
// open indexes as its store (IndexPages.h). Internal to the kit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keyed/FatalReport.h"
#include "keyed/HandleRegistry.h"
#include "keyed/IndexPages.h"
#include "keyed/Keyed.h"
#include "keyed/PageStack.h"

namespace keyed::detail {

struct Kit {
  Kit() = default;
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;
  // Every member as a fresh start-up has it, but for the page stack, which
  // keeps its storage for the Reserve that must follow.
  void Restart(const FatalReporting& reporting);

  FatalReporting Report;
  bool ReadOnly = false;
  bool InReport = false;                // a fatal report is running
  std::vector<const char*> Operations;  // named operations in progress, the called one first
  std::uint32_t Concerned = 0;          // id of the file the fatal report being raised concerns
  std::uint32_t Changing = 0;           // id of the file the outermost changing operation changes
  HandleRegistry Handles;
  IndexPageStore PageFiles{Handles};
  PageStack Pages{PageFiles};
  // A reader state's StatusOk while it is not the thread's (KitInUse).
  bool StatusOk = true;
};

// The state the calling thread's kit operations use: the reader state it
// has taken up (UseReaderKit, ReaderKit.h), else the program's default
// state. A thread-local pointer rather than a state passed down: the
// operations keep their names and arguments, and every record read goes
// through K(), so it must stay a load and a branch.
inline thread_local constinit Kit* tCurrentKit = nullptr;

// The program's default state (never freed: handles may outlive static
// objects). Inline, as the lookups below: every record read goes through it.
inline Kit& DefaultKit() {
  static Kit* const kit = new Kit;
  return *kit;
}

inline Kit& K() {
  if (Kit* current = tCurrentKit) return *current;
  return DefaultKit();
}

// Makes `kit` (null: the default state) the calling thread's state while it
// lives, and its StatusOk the one the thread sees; at its end the thread's
// earlier state and StatusOk come back. A reader state keeps its StatusOk
// in Kit::StatusOk while another state is the thread's; the default state's
// is the thread's own, kept here.
class KitInUse {
 public:
  explicit KitInUse(Kit* kit);
  ~KitInUse();
  KitInUse(const KitInUse&) = delete;
  KitInUse& operator=(const KitInUse&) = delete;

 private:
  Kit* kit_;
  Kit* previous_;
  bool previousStatusOk_;  // the default state's, when it was the thread's
};

// Marks a named kit operation in progress for the fatal report (depth, the
// called and the inner operation name). An operation that changes a file
// names it: a report raised in the middle of the change (memory ran out)
// then leaves that file as it was last written. Inline: every record read
// and write is one.
class Operation {
 public:
  explicit Operation(const char* name) : outerChanging_(K().Changing) { K().Operations.push_back(name); }
  Operation(const char* name, const DataFile& changed) : Operation(name) {
    if (outerChanging_ == 0) K().Changing = changed.Id;
  }
  ~Operation() {
    K().Changing = outerChanging_;
    if (!K().Operations.empty()) K().Operations.pop_back();
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  std::uint32_t outerChanging_;
};

int NestingDepth();
std::string CalledOperation();  // depth 1, empty when none
std::string InnerOperation();   // innermost, empty when none

// The registry entry of an open handle, or nullptr.
inline OpenHandle* FindId(std::uint32_t id) { return K().Handles.FindId(id); }
inline OpenHandle* Find(const DataFile& file) { return K().Handles.Find(file); }

// Raises the fatal report for this file; the file is left out of the
// write-back the report does for the other files.
[[noreturn]] void Fail(const DataFile& file, int code, std::int32_t record);
// The id of the file the current fatal report concerns (0 when none,
// kUnregistered for a file not open), consumed by the report's write-back.
constexpr std::uint32_t kUnregistered = 0xFFFFFFFF;
std::uint32_t TakeConcernedFile();

void RequireOpen(const DataFile& file);
void RequireWritable(const DataFile& file);

}  // namespace keyed::detail
