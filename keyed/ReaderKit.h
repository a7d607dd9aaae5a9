// A kit state of a reader's own, for a program that reads keyed files on
// several threads at once (the web view's request threads, the passes of
// the companion command): each reader opens its files in a state of its
// own and shares no mutable kit state with any other reader, nor with the
// program's default state that the writing programs use.
//
// While a UseReaderKit lives on a thread, that thread's kit operations
// work on the reader's state: its open handles, its page stack, its
// read-ahead blocks, its StatusOk, its read-only mode (on from the start)
// and its fatal reporting. A handle opened in a reader state belongs to
// it: close it (or let it be destroyed) while the state is the thread's,
// and use one reader state on one thread at a time.
#pragma once

#include <memory>

#include "keyed/FatalReport.h"

namespace keyed {

namespace detail {
struct Kit;
class KitInUse;
}  // namespace detail

// Pages in a reader's page stack: fixed, so that memory stays flat however
// many readers a server runs (about 256 KB each), yet room for a walk's
// path and a scan's window of every index a reader holds open.
constexpr int kReaderPageSlots = 128;

// A kit state of a reader's own: its open handles, its page stack or read
// buffers, its StatusOk, its read-only setting (on) and fatal reporting.
class ReaderKit {
 public:
  explicit ReaderKit(const FatalReporting& reporting = {});
  ~ReaderKit();  // closes whatever is still open in it
  ReaderKit(const ReaderKit&) = delete;
  ReaderKit& operator=(const ReaderKit&) = delete;

 private:
  friend class UseReaderKit;
  std::unique_ptr<detail::Kit> kit_;
};

// While it lives, the calling thread's kit operations, and the StatusOk the
// thread sees, are those of `kit`; at its end the thread's earlier state.
class UseReaderKit {
 public:
  explicit UseReaderKit(ReaderKit& kit);
  ~UseReaderKit();
  UseReaderKit(const UseReaderKit&) = delete;
  UseReaderKit& operator=(const UseReaderKit&) = delete;

 private:
  std::unique_ptr<detail::KitInUse> inUse_;
};

}  // namespace keyed
