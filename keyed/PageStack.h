// The page stack: index pages held in memory, shared by all open indexes,
// reused least recently used first. A changed page is written back when its
// slot is reused or its index is flushed or closed.
//
// The kit holds more slots than the 33 the smallest stack needs: 4,096
// pages (about 8 MB), enough for whole indexes of this system's size and,
// for an index of a million keys, every internal page and a fifth of the
// leaves, so that a lookup reads at most its leaf. The stack is reserved
// once, at InitKit; its size does not depend on the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "keyed/Keyed.h"
#include "keyed/Page.h"

namespace keyed::detail {

constexpr int kMinPageStackSlots = 33;
constexpr int kPageStackSlots = 4096;
static_assert(kPageStackSlots >= kMinPageStackSlots);

// Slot bookkeeping lives apart from the pages, so that lookups and the LRU
// list touch a few compact arrays rather than 2 KB slots.
struct PageSlot {
  const DataFile* Owner = nullptr;  // null: free
  std::int32_t Number = 0;
  bool Changed = false;
  int Older = -1, Newer = -1;  // LRU list links
};

// Open addressing from (owner, page) to slot, linear probing, deletion by
// shifting back (no tombstones); twice as many cells as slots.
class SlotTable {
 public:
  void Reset(int cells);
  int Find(const std::vector<PageSlot>& slots, const DataFile* owner, std::int32_t number) const;
  void Insert(const std::vector<PageSlot>& slots, int slot);
  void Erase(const std::vector<PageSlot>& slots, const DataFile* owner, std::int32_t number);

 private:
  std::size_t Home(const DataFile* owner, std::int32_t number) const;
  std::size_t Next(std::size_t at) const { return (at + 1) & (cells_.size() - 1); }
  std::vector<int> cells_;
};

// The page stack's part of the kit's state (KitState.h).
struct PageStack {
  std::vector<PageSlot> Slots;
  std::vector<Page> Pages;
  SlotTable Where;
  int Oldest = -1, Newest = -1;
};

// Reserves (or clears) the stack; false when memory is short.
bool ReservePageStack();

// The page, read into the stack when it is not there (a nested GetRec). Each
// fetch makes its page the most recently used, so a reference stays good
// through the next kMinPageStackSlots - 1 fetches unless the page is freed. A page number
// outside the file or a page that fails the checks of DecodePage raises the
// damaged-file report.
const Page& PeekPage(IndexFile& index, std::int32_t page);
// As PeekPage, and marks the page changed.
Page& ChangePage(IndexFile& index, std::int32_t page);
// A new empty page (head of the free chain, else appended), marked changed.
Page& NewPage(IndexFile& index, std::int32_t* page);
// Releases the page and puts it into the index's free chain (DeleteRec).
void FreePage(IndexFile& index, std::int32_t page);

// Writes every changed page of the file (page order), releasing its slots when
// `release`. Errors raise the fatal report.
void WriteBackPages(DataFile& file, bool release);
// The same without a report; false on the first error. Slots are released.
bool WriteBackPagesQuietly(DataFile& file, std::uint8_t keyLength);
// Releases the file's pages without writing them.
void DropPages(const DataFile& file);
void RelocatePages(const DataFile& from, DataFile& to);

}  // namespace keyed::detail
