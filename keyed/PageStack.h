// The page stack: a cache of index pages in memory, reused least recently
// used first. It knows nothing of files: a page is named by its owner (a
// number other than 0 that the layer above gives each file it caches pages
// of) and its page number, and the layer above hands the stack, when it is
// made, the store that changed pages go back to (PageStore). A changed page
// is written back when its slot is reused, or when the layer above asks for
// it (its index is flushed or closed).
//
// The stack starts with 4,096 slots (about 10 MB: whole indexes of this
// system's usual size). When it must read a page while full, after it has
// already let pages go, and the pages behind it outnumber its slots, it
// grows by that many at a time up to 262,144 slots (about 640 MB), so that
// an index of ten million 20-byte keys is held whole and a lookup reads
// nothing: a page read again costs a system call and the page's checks,
// several times a lookup in memory. The stack grows only with the pages of
// the open indexes, so small data sets never come near the bound. Memory
// short for a step of growth only stops the growth. A fixed stack (Fix)
// never grows: a reader that scans large files keeps a flat memory of
// 10 MB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "keyed/Page.h"

namespace keyed::detail {

constexpr int kMinPageStackSlots = 33;
constexpr int kPageStackSlots = 4096;  // at Reserve, and the step of growth
constexpr int kMaxPageStackSlots = 64 * kPageStackSlots;
static_assert(kPageStackSlots >= kMinPageStackSlots);

// Slot bookkeeping lives apart from the pages, so that lookups and the LRU
// list touch a few compact arrays rather than 2 KB slots.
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
  int Find(const std::vector<PageSlot>& slots, std::uint32_t owner, std::int32_t number) const {
    for (std::size_t at = Home(owner, number);; at = Next(at)) {
      const int i = cells_[at];
      if (i < 0) return -1;
      if (slots[i].Owner == owner && slots[i].Number == number) return i;
    }
  }
  void Insert(const std::vector<PageSlot>& slots, int slot);
  void Erase(const std::vector<PageSlot>& slots, std::uint32_t owner, std::int32_t number);

 private:
  std::size_t Home(std::uint32_t owner, std::int32_t number) const {
    std::uint64_t h = std::uint64_t{owner} * 0x9E3779B97F4A7C15ULL;
    h ^= std::uint64_t(std::uint32_t(number)) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 29;
    return static_cast<std::size_t>(h & (cells_.size() - 1));
  }
  std::size_t Next(std::size_t at) const { return (at + 1) & (cells_.size() - 1); }
  std::vector<int> cells_;
};

// What the page stack needs of the layer above. Called only when a changed
// page leaves the stack or is written back, and when a full stack weighs
// growing: never for a page the stack holds.
class PageStore {
 public:
  // Writes `page` back as page `number` of `owner`. A failure ends in the
  // fatal report: the call does not return then.
  virtual void WriteBack(std::uint32_t owner, std::int32_t number, Page& page) = 0;
  // Pages of every owner together (what the stack would hold to hold them
  // all): the stack grows only while they outnumber its slots.
  virtual std::int64_t PagesBehind() const = 0;

 protected:
  ~PageStore() = default;
};

// Pages live in blocks of kPageStackSlots that never move, so that growth
// leaves every page where it is (PageRef).
class PageStack {
 public:
  explicit PageStack(PageStore& store) : store_(&store) {}
  PageStack(const PageStack&) = delete;
  PageStack& operator=(const PageStack&) = delete;

  // Reserves (or clears) the stack at its starting size, able to grow
  // again; false when memory is short.
  bool Reserve();
  // Reserves (or clears) a fixed stack of `slots` slots (kMinPageStackSlots
  // to kPageStackSlots): a reader's own stack, whose memory must stay small
  // however many readers there are.
  bool ReserveFixed(int slots);
  // The stack keeps its size from now on, until the next Reserve.
  void Fix() { fixed_ = true; }
  bool IsFixed() const { return fixed_; }
  std::size_t SlotCount() const { return slots_.size(); }

  // The slot holding page `number` of `owner`, now the most recently used;
  // -1 when the stack does not hold it (nothing changes then).
  int Find(std::uint32_t owner, std::int32_t number) {
    // Walks and scans ask for the same page many times in a row.
    if (newest_ >= 0) {
      const PageSlot& last = slots_[static_cast<std::size_t>(newest_)];
      if (last.Owner == owner && last.Number == number) return newest_;
    }
    const int found = where_.Find(slots_, owner, number);
    if (found >= 0) MakeNewest(found);
    return found;
  }
  // The page when it is the most recently used one (what an ordered scan
  // asks for again and again), else nullptr; nothing is read or moved. Good
  // only until the next Find or claim.
  const Page* NewestPage(std::uint32_t owner, std::int32_t number) const {
    if (newest_ < 0) return nullptr;
    const PageSlot& slot = slots_[static_cast<std::size_t>(newest_)];
    return slot.Owner == owner && slot.Number == number ? &PageAt(newest_) : nullptr;
  }
  // A slot, now the most recently used, for page `number` of `owner`, which
  // the stack does not hold and which is about to be read into it: the least
  // recently used slot, its page written back first when changed. A full
  // stack may grow first (see above), so only a page read claims this way.
  int ClaimForRead(std::uint32_t owner, std::int32_t number);
  // A slot, now the most recently used, for a page just made: the one that
  // holds it if any, else as ClaimForRead but without growing (the stack
  // grows when pages must be read again, never just because new pages were
  // made). The page in it is the caller's to reset.
  int ClaimForNew(std::uint32_t owner, std::int32_t number);

  Page& PageAt(int slot) { return blocks_[Block(slot)][Within(slot)]; }
  const Page& PageAt(int slot) const { return blocks_[Block(slot)][Within(slot)]; }
  void MarkChanged(int slot) { slots_[static_cast<std::size_t>(slot)].Changed = true; }
  // Times the slot was taken or released: a PageRef's proof that its slot
  // still holds its page.
  std::uint32_t ClaimsOf(int slot) const { return slots_[static_cast<std::size_t>(slot)].Claims; }

  // Lets the slot go, its page not written.
  void Release(int slot);
  // Lets page `number` of `owner` go, not written, when the stack holds it.
  void Discard(std::uint32_t owner, std::int32_t number);
  // Lets every page of `owner` go, none written.
  void Drop(std::uint32_t owner);
  // Writes every changed page of `owner` to the store, in page order,
  // letting its slots go when `release`.
  void WriteBack(std::uint32_t owner, bool release);
  // Lets every page of `owner` go; each changed one is first handed to
  // `write(number, page)` until a call returns false (the later ones are
  // not). False when one did. For a write-back without the store: the one
  // at the program's end, which may not report.
  template <typename Write>
  bool ReleaseWriting(std::uint32_t owner, Write write) {
    if (owner == 0) return true;
    bool ok = true;
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
      const PageSlot& slot = slots_[static_cast<std::size_t>(i)];
      if (slot.Owner != owner) continue;
      if (ok && slot.Changed) ok = write(slot.Number, PageAt(i));
      Release(i);
    }
    return ok;
  }

#ifdef QEL_KIT_CHECKS
  // Stops the program with a message when the slot has been taken or
  // released since `claims`.
  void CheckSlotUnchanged(int slot, std::uint32_t claims) const;
#endif

 private:
  static std::size_t Block(int slot) { return static_cast<std::size_t>(slot / kPageStackSlots); }
  static std::size_t Within(int slot) { return static_cast<std::size_t>(slot % kPageStackSlots); }
  void Unlink(int i);
  void MakeNewest(int i);
  void MakeOldest(int i);
  void MaybeGrow();
  bool Reset(int slots);
  int Claim(std::uint32_t owner, std::int32_t number);
  void WriteSlot(int i);

  PageStore* store_;
  std::vector<PageSlot> slots_;
  std::vector<std::unique_ptr<Page[]>> blocks_;
  SlotTable where_;
  int oldest_ = -1, newest_ = -1;
  bool fixed_ = false;    // Fix
  int firstBlockSlots_ = 0;  // pages in blocks_[0]: kPageStackSlots but for a reader's stack
  bool evicted_ = false;  // a page has had to leave the stack since Reserve
};

// A page in a slot of the stack, as the layer above hands it out. It is
// good until its slot is reused for another page or released (the page
// freed, its owner's pages let go): each Find or claim makes its page the
// most recently used, so a reference survives at least kMinPageStackSlots - 1
// fetches of other pages. Built with QEL_KIT_CHECKS (the test build), every
// use checks that the slot still holds the page and stops the program
// loudly when not.
template <typename P>
class PageRef {
 public:
  PageRef(P* page, const PageStack& stack, int slot) : page_(page) {
#ifdef QEL_KIT_CHECKS
    stack_ = &stack;
    slot_ = slot;
    claims_ = stack.ClaimsOf(slot);
#else
    (void)stack;
    (void)slot;
#endif
  }
  template <typename Q>
  PageRef(const PageRef<Q>& other) : page_(other.page_) {
#ifdef QEL_KIT_CHECKS
    stack_ = other.stack_;
    slot_ = other.slot_;
    claims_ = other.claims_;
#endif
  }

  P* operator->() const { return &**this; }
  P& operator*() const {
#ifdef QEL_KIT_CHECKS
    stack_->CheckSlotUnchanged(slot_, claims_);
#endif
    return *page_;
  }

 private:
  template <typename Q>
  friend class PageRef;
  P* page_;
#ifdef QEL_KIT_CHECKS
  const PageStack* stack_;
  int slot_;
  std::uint32_t claims_;
#endif
};
using PageView = PageRef<const Page>;
using PageEdit = PageRef<Page>;

}  // namespace keyed::detail
