/*
 * Caches index pages of several owners in a set of slots and reuses the least recently used one
 * when a page needs room. A hash table finds a slot by owner and page number, while a linked list
 * orders the slots by use, free ones (Owner 0) at the old end. Claiming a slot writes its changed
 * page back through the store first. Reserve or ReserveFixed must succeed before other calls, as
 * they build the list and the table.
 */
#include "keyed/PageStack.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/MemoryShortage.h"

namespace keyed::detail {

void SlotTable::Reset(int cells) { cells_.assign(static_cast<std::size_t>(cells), -1); }

// Hashes the slot's Owner and Number, so both must be set beforehand. There is no check for a
// duplicate, and the probe ends only at an empty cell.
void SlotTable::Insert(const std::vector<PageSlot>& slots, int slot) {
  std::size_t at = Home(slots[slot].Owner, slots[slot].Number);
  while (cells_[at] >= 0) at = Next(at);
  cells_[at] = slot;
}

void SlotTable::Erase(const std::vector<PageSlot>& slots, std::uint32_t owner, std::int32_t number) {
  std::size_t at = Home(owner, number);
  for (;; at = Next(at)) {
    const int i = cells_[at];
    if (i < 0) return;
    if (slots[i].Owner == owner && slots[i].Number == number) break;
  }
  // Shift later members of the run back over the hole when their home
  // position allows it.
  std::size_t hole = at;
  for (std::size_t next = Next(hole);; next = Next(next)) {
    const int i = cells_[next];
    if (i < 0) break;
    const std::size_t home = Home(slots[i].Owner, slots[i].Number);
    // A member may fill the hole only if its probe from home passes there. With the hole at 3 and
    // a member at 5, home 2 moves but home 4 stays. The second case is a run that wrapped: hole 7,
    // member at 1, home 6 moves and home 0 stays.
    const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
    if (movable) {
      cells_[hole] = i;
      hole = next;
    }
  }
  cells_[hole] = -1;
}

void PageStack::Unlink(int i) {
  PageSlot& slot = slots_[i];
  if (slot.Older >= 0) slots_[slot.Older].Newer = slot.Newer; else oldest_ = slot.Newer;
  if (slot.Newer >= 0) slots_[slot.Newer].Older = slot.Older; else newest_ = slot.Older;
  slot.Older = slot.Newer = -1;
}

void PageStack::MakeNewest(int i) {
  if (newest_ == i) return;
  Unlink(i);
  PageSlot& slot = slots_[i];
  slot.Older = newest_;
  slot.Newer = -1;
  if (newest_ >= 0) slots_[newest_].Newer = i;
  newest_ = i;
  if (oldest_ < 0) oldest_ = i;
}

// Free slots sit at the old end of the list, so the oldest slot is either
// free or the least recently used page.
void PageStack::MakeOldest(int i) {
  if (oldest_ == i) return;
  Unlink(i);
  PageSlot& slot = slots_[i];
  slot.Newer = oldest_;
  slot.Older = -1;
  if (oldest_ >= 0) slots_[oldest_].Older = i;
  oldest_ = i;
  if (newest_ < 0) newest_ = i;
}

void PageStack::WriteSlot(int i) {
  PageSlot& slot = slots_[i];
  store_->WriteBack(slot.Owner, slot.Number, PageAt(i));
  // Cleared after the store returns, so a write that ends in an exception leaves the page marked
  // as changed.
  slot.Changed = false;
}

// Frees the slot without writing it; a change worth keeping must be written first. The table entry
// goes before Owner is cleared, because Erase finds it by the slot's owner and number.
void PageStack::Release(int i) {
  PageSlot& slot = slots_[i];
  if (slot.Owner == 0) return;
  where_.Erase(slots_, slot.Owner, slot.Number);
  slot.Owner = 0;
  slot.Changed = false;
  ++slot.Claims;
  MakeOldest(i);
}

// Adds a block of free slots (at the old end of the list) when the stack
// is full, may grow, has already let pages go and the pages behind it
// outnumber its slots.
void PageStack::MaybeGrow() {
  const int size = static_cast<int>(slots_.size());
  if (fixed_ || !evicted_ || size >= kMaxPageStackSlots || store_->PagesBehind() <= size) return;
  // Short of memory the stack just stays as it is.
  platform::ShortageAnsweredHere answered;
  try {
    // With room reserved in both vectors, push_back and resize need no further memory, and the new
    // table is built aside. Running out of memory therefore leaves the slots, list and table as
    // they were. Pages stay where they are, but slots_ may move, so no PageSlot reference may be
    // held across this.
    blocks_.reserve(blocks_.size() + 1);
    slots_.reserve(static_cast<std::size_t>(size + kPageStackSlots));
    SlotTable where;
    where.Reset(static_cast<int>(std::bit_ceil(static_cast<unsigned>(size + kPageStackSlots) * 2)));
    blocks_.push_back(std::make_unique<Page[]>(kPageStackSlots));
    slots_.resize(static_cast<std::size_t>(size + kPageStackSlots));
    for (int i = 0; i < size; ++i) {
      if (slots_[i].Owner != 0) where.Insert(slots_, i);
    }
    where_ = std::move(where);
  } catch (const std::bad_alloc&) {
    return;
  }
  // Each new slot goes in front of the oldest, so the last one added is claimed first.
  for (int i = size; i < size + kPageStackSlots; ++i) {
    slots_[i].Newer = oldest_;
    slots_[oldest_].Older = i;
    oldest_ = i;
  }
}

// The least recently used slot for a page not in the stack, written back
// first when changed.
int PageStack::Claim(std::uint32_t owner, std::int32_t number) {
  const int i = oldest_;
  PageSlot& slot = slots_[i];
  // The write and the erase both use the former owner and number, so they come before the slot is
  // renamed. The page's bytes are not touched here; the caller has to fill them.
  if (slot.Owner != 0) {
    evicted_ = true;
    if (slot.Changed) WriteSlot(i);
    where_.Erase(slots_, slot.Owner, slot.Number);
  }
  slot.Owner = owner;
  slot.Number = number;
  slot.Changed = false;
  ++slot.Claims;
  where_.Insert(slots_, i);
  MakeNewest(i);
  return i;
}

// The page must not be in the stack already, since Claim does not look. The first eviction only
// sets evicted_; growth can come from the next read that finds no free slot.
int PageStack::ClaimForRead(std::uint32_t owner, std::int32_t number) {
  if (slots_[oldest_].Owner != 0) MaybeGrow();
  return Claim(owner, number);
}

// Looks the number up first, so a page still in the stack keeps its slot rather than getting a
// second entry. This path never grows the stack.
int PageStack::ClaimForNew(std::uint32_t owner, std::int32_t number) {
  const int found = where_.Find(slots_, owner, number);
  const int i = found >= 0 ? found : Claim(owner, number);
  MakeNewest(i);
  return i;
}

bool PageStack::Reserve() {
  if (!Reset(kPageStackSlots)) return false;
  fixed_ = false;
  return true;
}

bool PageStack::ReserveFixed(int slots) {
  if (!Reset(std::clamp(slots, kMinPageStackSlots, kPageStackSlots))) return false;
  fixed_ = true;
  return true;
}

// Forgets the pages held without writing them, so changes must be written back beforehand.
bool PageStack::Reset(int slots) {
  platform::ShortageAnsweredHere answered;  // the caller reports 1005
  try {
    slots_.assign(static_cast<std::size_t>(slots), PageSlot{});
    blocks_.resize(1);
    if (blocks_[0] == nullptr || firstBlockSlots_ != slots) {
      // Frees the old block before allocating the new one, so the two never need memory together.
      // If the allocation fails, the null pointer makes the next Reset try again.
      blocks_[0].reset();
      blocks_[0] = std::make_unique<Page[]>(static_cast<std::size_t>(slots));
      firstBlockSlots_ = slots;
    }
    for (int i = 0; i < slots; ++i) blocks_[0][i] = Page{};
    // At least twice as many cells as slots, rounded up to a power of two (10 slots give 32
    // cells), so a probe always meets an empty cell.
    where_.Reset(static_cast<int>(std::bit_ceil(static_cast<unsigned>(slots) * 2)));
  } catch (const std::bad_alloc&) {
    return false;
  }
  evicted_ = false;
  for (int i = 0; i < slots; ++i) {
    slots_[i].Older = i - 1;
    slots_[i].Newer = i + 1 < slots ? i + 1 : -1;
  }
  oldest_ = 0;
  newest_ = slots - 1;
  return true;
}

#ifdef QEL_KIT_CHECKS
void PageStack::CheckSlotUnchanged(int slot, std::uint32_t claims) const {
  if (ClaimsOf(slot) == claims) return;
  std::fprintf(stderr, "keyed kit: a page reference was used after its page-stack slot %d was reused\n", slot);
  std::abort();
}
#endif

// A changed page is dropped unwritten, as in Drop.
void PageStack::Discard(std::uint32_t owner, std::int32_t number) {
  const int found = where_.Find(slots_, owner, number);
  if (found >= 0) Release(found);
}

void PageStack::Drop(std::uint32_t owner) {
  if (owner == 0) return;
  for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
    if (slots_[i].Owner == owner) Release(i);
  }
}

void PageStack::WriteBack(std::uint32_t owner, bool release) {
  if (owner == 0) return;
  std::vector<int> mine;
  for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
    if (slots_[i].Owner == owner) mine.push_back(i);
  }
  // Writes go out in ascending page number, whatever slots the pages occupy.
  std::sort(mine.begin(), mine.end(), [&](int a, int b) { return slots_[a].Number < slots_[b].Number; });
  for (int i : mine) {
    if (slots_[i].Changed) WriteSlot(i);
    if (release) Release(i);
  }
}

}  // namespace keyed::detail
