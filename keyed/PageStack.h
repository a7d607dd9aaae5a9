// The page stack: index pages held in memory, shared by all open indexes,
// reused least recently used first. A changed page is written back when its
// slot is reused or its index is flushed or closed.
//
// The stack starts with 4,096 slots (about 8 MB: whole indexes of this
// system's usual size). When it must read a page while full, after it has
// already let pages go, and the open indexes have more pages than it
// holds, it grows by that many at a time up to 65,536 slots (about 128 MB),
// so that an index of a million 20-byte keys (some 23,000 pages) is held
// whole and a lookup reads nothing. Memory short for a step of growth only
// stops the growth. A fixed stack (FixPageStack) never grows: a reader that
// scans large files keeps a flat memory of 8 MB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "keyed/Keyed.h"
#include "keyed/Page.h"

namespace keyed::detail {

constexpr int kMinPageStackSlots = 33;
constexpr int kPageStackSlots = 4096;  // at InitKit, and the step of growth
constexpr int kMaxPageStackSlots = 16 * kPageStackSlots;
static_assert(kPageStackSlots >= kMinPageStackSlots);

// Slot bookkeeping lives apart from the pages, so that lookups and the LRU
// list touch a few compact arrays rather than 2 KB slots. A slot belongs to
// an open index by the id of its handle (DataFile::Id).
struct PageSlot {
  std::uint32_t Owner = 0;  // 0: free
  std::int32_t Number = 0;
  bool Changed = false;
  std::uint32_t Claims = 0;  // times the slot was taken or released
  int Older = -1, Newer = -1;  // LRU list links
};

// Open addressing from (owner, page) to slot, linear probing, deletion by
// shifting back (no tombstones); a power of two of cells, at least twice
// as many as slots.
class SlotTable {
 public:
  void Reset(int cells);
  int Find(const std::vector<PageSlot>& slots, std::uint32_t owner, std::int32_t number) const;
  void Insert(const std::vector<PageSlot>& slots, int slot);
  void Erase(const std::vector<PageSlot>& slots, std::uint32_t owner, std::int32_t number);

 private:
  std::size_t Home(std::uint32_t owner, std::int32_t number) const;
  std::size_t Next(std::size_t at) const { return (at + 1) & (cells_.size() - 1); }
  std::vector<int> cells_;
};

// The page stack's part of the kit's state (KitState.h). Pages live in
// blocks of kPageStackSlots that never move, so that growth leaves every
// PageRef good.
struct PageStack {
  std::vector<PageSlot> Slots;
  std::vector<std::unique_ptr<Page[]>> Blocks;
  SlotTable Where;
  int Oldest = -1, Newest = -1;
  bool Fixed = false;    // FixPageStack
  bool Evicted = false;  // a page has had to leave the stack since InitKit
  Page& PageAt(int slot) { return Blocks[slot / kPageStackSlots][slot % kPageStackSlots]; }
  const Page& PageAt(int slot) const { return Blocks[slot / kPageStackSlots][slot % kPageStackSlots]; }
  // The page when it is the most recently used one (what an ordered scan
  // asks for again and again), else nullptr; nothing is read or moved. Good
  // only until the next fetch.
  const Page* NewestPage(std::uint32_t owner, std::int32_t number) const {
    if (Newest < 0) return nullptr;
    const PageSlot& slot = Slots[static_cast<std::size_t>(Newest)];
    return slot.Owner == owner && slot.Number == number ? &PageAt(Newest) : nullptr;
  }
};

#ifdef QEL_KIT_CHECKS
// Stops the program with a message when the slot has been taken or released
// since `claims`.
void CheckSlotUnchanged(int slot, std::uint32_t claims);
#endif

// A page in a slot of the stack, as PeekPage, ChangePage and NewPage give
// it. It is good until its slot is reused for another page or released (the
// page freed, its index closed): each fetch makes its page the most recently
// used, so a reference survives at least kMinPageStackSlots - 1 fetches of
// other pages. Built with QEL_KIT_CHECKS (the test build), every use checks
// that the slot still holds the page and stops the program loudly when not.
template <typename P>
class PageRef {
 public:
  PageRef(P* page, int slot, std::uint32_t claims) : page_(page) {
#ifdef QEL_KIT_CHECKS
    slot_ = slot;
    claims_ = claims;
#else
    (void)slot;
    (void)claims;
#endif
  }
  template <typename Q>
  PageRef(const PageRef<Q>& other) : PageRef(other.page_, other.Slot(), other.Claims()) {}

  P* operator->() const { return &**this; }
  P& operator*() const {
#ifdef QEL_KIT_CHECKS
    CheckSlotUnchanged(slot_, claims_);
#endif
    return *page_;
  }

 private:
  template <typename Q>
  friend class PageRef;
#ifdef QEL_KIT_CHECKS
  int Slot() const { return slot_; }
  std::uint32_t Claims() const { return claims_; }
  int slot_;
  std::uint32_t claims_;
#else
  int Slot() const { return 0; }
  std::uint32_t Claims() const { return 0; }
#endif
  P* page_;
};
using PageView = PageRef<const Page>;
using PageEdit = PageRef<Page>;

// Reserves (or clears) the stack at its starting size, growing again;
// false when memory is short.
bool ReservePageStack();

// The page, read into the stack when it is not there (a nested GetRec); it
// becomes the most recently used. A page number outside the file or a page
// that fails the checks of DecodePage raises the damaged-file report.
PageView PeekPage(IndexFile& index, std::int32_t page);
// As PeekPage, and marks the page changed.
PageEdit ChangePage(IndexFile& index, std::int32_t page);
// A new empty page (head of the free chain, else appended), marked changed.
PageEdit NewPage(IndexFile& index, std::int32_t* page);
// Releases the page and puts it into the index's free chain (DeleteRec).
void FreePage(IndexFile& index, std::int32_t page);

// Writes every changed page of the file (page order), releasing its slots when
// `release`. Errors raise the fatal report.
void WriteBackPages(DataFile& file, bool release);
// The same without a report; false on the first error. Slots are released.
bool WriteBackPagesQuietly(DataFile& file, std::uint8_t keyLength);
// Releases the pages of the handle with this id without writing them.
void DropPages(std::uint32_t owner);

}  // namespace keyed::detail
