#include "keyed/PageStack.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "keyed/FatalReport.h"
#include "keyed/KeyedFormat.h"
#include "keyed/KitState.h"
#include "platform/Files.h"
#include "platform/MemoryShortage.h"

namespace keyed::detail {

void SlotTable::Reset(int cells) { cells_.assign(static_cast<std::size_t>(cells), -1); }

int SlotTable::Find(const std::vector<PageSlot>& slots, std::uint32_t owner, std::int32_t number) const {
  for (std::size_t at = Home(owner, number);; at = Next(at)) {
    const int i = cells_[at];
    if (i < 0) return -1;
    if (slots[i].Owner == owner && slots[i].Number == number) return i;
  }
}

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
    const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
    if (movable) {
      cells_[hole] = i;
      hole = next;
    }
  }
  cells_[hole] = -1;
}

std::size_t SlotTable::Home(std::uint32_t owner, std::int32_t number) const {
  std::uint64_t h = std::uint64_t{owner} * 0x9E3779B97F4A7C15ULL;
  h ^= std::uint64_t(std::uint32_t(number)) * 0xC2B2AE3D27D4EB4FULL;
  h ^= h >> 29;
  return static_cast<std::size_t>(h & (cells_.size() - 1));
}

namespace {

PageStack& S() { return K().Pages; }

void Unlink(int i) {
  PageStack& s = S();
  PageSlot& slot = s.Slots[i];
  if (slot.Older >= 0) s.Slots[slot.Older].Newer = slot.Newer; else s.Oldest = slot.Newer;
  if (slot.Newer >= 0) s.Slots[slot.Newer].Older = slot.Older; else s.Newest = slot.Older;
  slot.Older = slot.Newer = -1;
}

void MakeNewest(int i) {
  PageStack& s = S();
  if (s.Newest == i) return;
  Unlink(i);
  PageSlot& slot = s.Slots[i];
  slot.Older = s.Newest;
  slot.Newer = -1;
  if (s.Newest >= 0) s.Slots[s.Newest].Newer = i;
  s.Newest = i;
  if (s.Oldest < 0) s.Oldest = i;
}

// Free slots sit at the old end of the list, so the oldest slot is either
// free or the least recently used page.
void MakeOldest(int i) {
  PageStack& s = S();
  if (s.Oldest == i) return;
  Unlink(i);
  PageSlot& slot = s.Slots[i];
  slot.Newer = s.Oldest;
  slot.Older = -1;
  if (s.Oldest >= 0) s.Slots[s.Oldest].Older = i;
  s.Oldest = i;
  if (s.Newest < 0) s.Newest = i;
}

// One buffer for page images on their way in (a page that fails its checks
// never reaches a slot): pages are never larger than the largest page record.
// Pages go out straight from their slots.
unsigned char* InImage() {
  static unsigned char image[format::kMaxPageRecordSize];
  return image;
}

void WriteSlot(int i) {
  PageSlot& slot = S().Slots[i];
  OpenHandle* owner = FindId(slot.Owner);
  if (owner == nullptr) {
    std::fputs("keyed kit: a changed page outlived the registration of its index\n", stderr);
    std::abort();
  }
  WriteRecord(*owner->File, slot.Number, S().PageAt(i).SealedImage());
  slot.Changed = false;
}

void Release(int i) {
  PageStack& s = S();
  PageSlot& slot = s.Slots[i];
  if (slot.Owner == 0) return;
  s.Where.Erase(s.Slots, slot.Owner, slot.Number);
  slot.Owner = 0;
  slot.Changed = false;
  ++slot.Claims;
  MakeOldest(i);
}

// Pages of the open indexes, header records left out.
std::int64_t OpenIndexPages() {
  std::int64_t pages = 0;
  for (const OpenHandle& h : K().Handles) {
    if (h.File != nullptr && h.IsIndex) pages += h.File->RecordCount - 1;
  }
  return pages;
}

// Adds a block of free slots (at the old end of the list) when the stack
// is full, may grow, has already let pages go and the open indexes have
// more pages than it holds. Only a page read calls it: the stack grows
// when pages must be read again, never just because new pages were made.
void MaybeGrow() {
  PageStack& s = S();
  const int size = static_cast<int>(s.Slots.size());
  if (s.Fixed || !s.Evicted || size >= kMaxPageStackSlots || OpenIndexPages() <= size) return;
  // Short of memory the stack just stays as it is.
  platform::ShortageAnsweredHere answered;
  try {
    s.Blocks.reserve(s.Blocks.size() + 1);
    s.Slots.reserve(static_cast<std::size_t>(size + kPageStackSlots));
    SlotTable where;
    where.Reset(static_cast<int>(std::bit_ceil(static_cast<unsigned>(size + kPageStackSlots) * 2)));
    s.Blocks.push_back(std::make_unique<Page[]>(kPageStackSlots));
    s.Slots.resize(static_cast<std::size_t>(size + kPageStackSlots));
    for (int i = 0; i < size; ++i) {
      if (s.Slots[i].Owner != 0) where.Insert(s.Slots, i);
    }
    s.Where = std::move(where);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int i = size; i < size + kPageStackSlots; ++i) {
    s.Slots[i].Newer = s.Oldest;
    s.Slots[s.Oldest].Older = i;
    s.Oldest = i;
  }
}

// A slot for a page not in the stack: the least recently used one, written
// back first when changed.
int Claim(const DataFile& owner, std::int32_t number) {
  PageStack& s = S();
  const int i = s.Oldest;
  PageSlot& slot = s.Slots[i];
  if (slot.Owner != 0) {
    s.Evicted = true;
    if (slot.Changed) WriteSlot(i);
    s.Where.Erase(s.Slots, slot.Owner, slot.Number);
  }
  slot.Owner = owner.Id;
  slot.Number = number;
  slot.Changed = false;
  ++slot.Claims;
  s.Where.Insert(s.Slots, i);
  MakeNewest(i);
  return i;
}

int Fetch(IndexFile& index, std::int32_t number) {
  PageStack& s = S();
  const std::uint32_t owner = index.File.Id;
  // Walks and scans ask for the same page many times in a row.
  if (s.Newest >= 0) {
    const PageSlot& last = s.Slots[s.Newest];
    if (last.Owner == owner && last.Number == number) return s.Newest;
  }
  const int found = s.Where.Find(s.Slots, owner, number);
  if (found >= 0) {
    MakeNewest(found);
    return found;
  }
  // A link outside the file is a damaged page, never a read beyond the end.
  if (number < 1 || number >= index.File.RecordCount) Fail(index.File, kDamagedFile, number);
  if (index.File.RecordSize != format::PageRecordSize(index.KeyLength)) Fail(index.File, 1004, 0);
  unsigned char* image = InImage();
  ReadRecord(index.File, number, image);
  if (s.Slots[s.Oldest].Owner != 0) MaybeGrow();
  const int i = Claim(index.File, number);
  if (DecodePage(image, index.KeyLength, &s.PageAt(i)) != PageFault::kSound) {
    Release(i);
    Fail(index.File, kDamagedFile, number);
  }
  return i;
}

}  // namespace

bool ReservePageStack() {
  PageStack& s = S();
  platform::ShortageAnsweredHere answered;  // the caller reports 1005
  try {
    s.Slots.assign(kPageStackSlots, PageSlot{});
    s.Blocks.resize(1);
    if (s.Blocks[0] == nullptr) s.Blocks[0] = std::make_unique<Page[]>(kPageStackSlots);
    for (int i = 0; i < kPageStackSlots; ++i) s.Blocks[0][i] = Page{};
    s.Where.Reset(kPageStackSlots * 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  s.Fixed = false;
  s.Evicted = false;
  for (int i = 0; i < kPageStackSlots; ++i) {
    s.Slots[i].Older = i - 1;
    s.Slots[i].Newer = i + 1 < kPageStackSlots ? i + 1 : -1;
  }
  s.Oldest = 0;
  s.Newest = kPageStackSlots - 1;
  return true;
}

#ifdef QEL_KIT_CHECKS
void CheckSlotUnchanged(int slot, std::uint32_t claims) {
  if (S().Slots[static_cast<std::size_t>(slot)].Claims == claims) return;
  std::fprintf(stderr, "keyed kit: a page reference was used after its page-stack slot %d was reused\n", slot);
  std::abort();
}
#endif

PageView PeekPage(IndexFile& index, std::int32_t page) {
  const int i = Fetch(index, page);
  return {&S().PageAt(i), i, S().Slots[i].Claims};
}

PageEdit ChangePage(IndexFile& index, std::int32_t page) {
  const int i = Fetch(index, page);
  S().Slots[i].Changed = true;
  return {&S().PageAt(i), i, S().Slots[i].Claims};
}

PageEdit NewPage(IndexFile& index, std::int32_t* page) {
  const std::int32_t number = TakeRecordNumber(index.File, nullptr);
  PageStack& s = S();
  const int found = s.Where.Find(s.Slots, index.File.Id, number);
  const int i = found >= 0 ? found : Claim(index.File, number);
  MakeNewest(i);
  s.PageAt(i).Reset(index.KeyLength);
  s.Slots[i].Changed = true;
  *page = number;
  return {&s.PageAt(i), i, s.Slots[i].Claims};
}

void FreePage(IndexFile& index, std::int32_t page) {
  PageStack& s = S();
  const int found = s.Where.Find(s.Slots, index.File.Id, page);
  if (found >= 0) Release(found);
  FreeRecord(index.File, page);
}

void WriteBackPages(DataFile& file, bool release) {
  if (file.Id == 0) return;
  PageStack& s = S();
  std::vector<int> mine;
  for (int i = 0; i < static_cast<int>(s.Slots.size()); ++i) {
    if (s.Slots[i].Owner == file.Id) mine.push_back(i);
  }
  std::sort(mine.begin(), mine.end(),
            [&](int a, int b) { return s.Slots[a].Number < s.Slots[b].Number; });
  for (int i : mine) {
    if (s.Slots[i].Changed) WriteSlot(i);
    if (release) Release(i);
  }
}

bool WriteBackPagesQuietly(DataFile& file, std::uint8_t keyLength) {
  if (file.Id == 0) return true;
  PageStack& s = S();
  bool ok = true;
  const std::size_t size = static_cast<std::size_t>(std::max<int>(file.RecordSize, 1));
  for (int i = 0; i < static_cast<int>(s.Slots.size()); ++i) {
    PageSlot& slot = s.Slots[i];
    if (slot.Owner != file.Id) continue;
    if (ok && slot.Changed && file.Os != nullptr && file.RecordSize > 0) {
      Page& page = s.PageAt(i);
      // A page is only ever held for the key length its file was opened with.
      if (page.KeyLength() != keyLength || static_cast<std::size_t>(format::PageRecordSize(keyLength)) != size) {
        ok = false;
      } else {
        std::size_t done = 0;
        const int code = file.Os->WriteAt(std::uint64_t(slot.Number) * std::uint64_t(file.RecordSize),
                                          page.SealedImage(), size, &done);
        if (code != 0 || done != size) ok = false;
      }
    }
    Release(i);
  }
  return ok;
}

void DropPages(std::uint32_t owner) {
  if (owner == 0) return;
  PageStack& s = S();
  for (int i = 0; i < static_cast<int>(s.Slots.size()); ++i) {
    if (s.Slots[i].Owner == owner) Release(i);
  }
}

}  // namespace keyed::detail
