#include "keyed/PageStack.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "keyed/FatalReport.h"
#include "keyed/KitState.h"
#include "platform/Files.h"

namespace keyed::detail {
namespace {

struct Slot {
  const DataFile* Owner = nullptr;  // null: free
  std::int32_t Number = 0;
  bool Changed = false;
  int Older = -1, Newer = -1;  // LRU list links
  Page Data;
};

struct SlotKey {
  const DataFile* Owner;
  std::int32_t Number;
  bool operator==(const SlotKey&) const = default;
};
struct SlotKeyHash {
  std::size_t operator()(const SlotKey& k) const {
    return std::hash<const void*>()(k.Owner) ^ (std::size_t(std::uint32_t(k.Number)) * 0x9E3779B97F4A7C15ULL);
  }
};

struct Stack {
  std::vector<Slot> Slots;
  std::unordered_map<SlotKey, int, SlotKeyHash> Where;
  int Oldest = -1, Newest = -1;
};

Stack& S() {
  static Stack* stack = new Stack;  // never freed: handles may outlive statics
  return *stack;
}

void Unlink(int i) {
  Stack& s = S();
  Slot& slot = s.Slots[i];
  if (slot.Older >= 0) s.Slots[slot.Older].Newer = slot.Newer; else s.Oldest = slot.Newer;
  if (slot.Newer >= 0) s.Slots[slot.Newer].Older = slot.Older; else s.Newest = slot.Older;
  slot.Older = slot.Newer = -1;
}

void MakeNewest(int i) {
  Stack& s = S();
  if (s.Newest == i) return;
  Unlink(i);
  Slot& slot = s.Slots[i];
  slot.Older = s.Newest;
  slot.Newer = -1;
  if (s.Newest >= 0) s.Slots[s.Newest].Newer = i;
  s.Newest = i;
  if (s.Oldest < 0) s.Oldest = i;
}

// Free slots sit at the old end of the list, so the oldest slot is either
// free or the least recently used page.
void MakeOldest(int i) {
  Stack& s = S();
  if (s.Oldest == i) return;
  Unlink(i);
  Slot& slot = s.Slots[i];
  slot.Newer = s.Oldest;
  slot.Older = -1;
  if (s.Oldest >= 0) s.Slots[s.Oldest].Older = i;
  s.Oldest = i;
  if (s.Newest < 0) s.Newest = i;
}

std::uint8_t KeyLengthOf(const DataFile& file) {
  const OpenHandle* h = Find(file);
  return h != nullptr ? h->KeyLength : 0;
}

void WriteSlot(Slot& slot) {
  DataFile& file = *const_cast<DataFile*>(slot.Owner);
  std::vector<unsigned char> image(static_cast<std::size_t>(file.RecordSize));
  EncodePage(slot.Data, KeyLengthOf(file), image.data());
  WriteRecord(file, slot.Number, image.data());
  slot.Changed = false;
}

void Release(int i) {
  Stack& s = S();
  Slot& slot = s.Slots[i];
  if (slot.Owner == nullptr) return;
  s.Where.erase(SlotKey{slot.Owner, slot.Number});
  slot.Owner = nullptr;
  slot.Changed = false;
  MakeOldest(i);
}

// A slot for a page not in the stack: the least recently used one, written
// back first when changed.
int Claim(const DataFile& owner, std::int32_t number) {
  Stack& s = S();
  const int i = s.Oldest;
  Slot& slot = s.Slots[i];
  if (slot.Owner != nullptr) {
    if (slot.Changed) WriteSlot(slot);
    s.Where.erase(SlotKey{slot.Owner, slot.Number});
  }
  slot.Owner = &owner;
  slot.Number = number;
  slot.Changed = false;
  s.Where[SlotKey{&owner, number}] = i;
  MakeNewest(i);
  return i;
}

Slot& Fetch(IndexFile& index, std::int32_t number) {
  Stack& s = S();
  auto found = s.Where.find(SlotKey{&index.File, number});
  if (found != s.Where.end()) {
    MakeNewest(found->second);
    return s.Slots[found->second];
  }
  // A link outside the file is a damaged page, never a read beyond the end.
  if (number < 1 || number >= index.File.RecordCount) Fail(index.File, kDamagedFile, number);
  std::vector<unsigned char> image(static_cast<std::size_t>(index.File.RecordSize));
  ReadRecord(index.File, number, image.data());
  Page page;
  if (DecodePage(image.data(), index.KeyLength, &page) != PageFault::kSound) {
    Fail(index.File, kDamagedFile, number);
  }
  const int i = Claim(index.File, number);
  s.Slots[i].Data = page;
  return s.Slots[i];
}

}  // namespace

bool ReservePageStack() {
  Stack& s = S();
  try {
    s.Where.clear();
    s.Slots.assign(kPageStackSlots, Slot{});
    s.Where.reserve(kPageStackSlots * 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int i = 0; i < kPageStackSlots; ++i) {
    s.Slots[i].Older = i - 1;
    s.Slots[i].Newer = i + 1 < kPageStackSlots ? i + 1 : -1;
  }
  s.Oldest = 0;
  s.Newest = kPageStackSlots - 1;
  return true;
}

const Page& PeekPage(IndexFile& index, std::int32_t page) { return Fetch(index, page).Data; }

Page& ChangePage(IndexFile& index, std::int32_t page) {
  Slot& slot = Fetch(index, page);
  slot.Changed = true;
  return slot.Data;
}

Page& NewPage(IndexFile& index, std::int32_t* page) {
  const std::int32_t number = TakeRecordNumber(index.File, nullptr);
  Stack& s = S();
  auto found = s.Where.find(SlotKey{&index.File, number});
  const int i = found != s.Where.end() ? found->second : Claim(index.File, number);
  MakeNewest(i);
  s.Slots[i].Data = Page{};
  s.Slots[i].Changed = true;
  *page = number;
  return s.Slots[i].Data;
}

void FreePage(IndexFile& index, std::int32_t page) {
  Stack& s = S();
  auto found = s.Where.find(SlotKey{&index.File, page});
  if (found != s.Where.end()) Release(found->second);
  FreeRecord(index.File, page);
}

void WriteBackPages(DataFile& file, bool release) {
  Stack& s = S();
  std::vector<int> mine;
  for (int i = 0; i < static_cast<int>(s.Slots.size()); ++i) {
    if (s.Slots[i].Owner == &file) mine.push_back(i);
  }
  std::sort(mine.begin(), mine.end(),
            [&](int a, int b) { return s.Slots[a].Number < s.Slots[b].Number; });
  for (int i : mine) {
    if (s.Slots[i].Changed) WriteSlot(s.Slots[i]);
    if (release) Release(i);
  }
}

bool WriteBackPagesQuietly(DataFile& file, std::uint8_t keyLength) {
  Stack& s = S();
  bool ok = true;
  std::vector<unsigned char> image(static_cast<std::size_t>(std::max<int>(file.RecordSize, 1)));
  for (int i = 0; i < static_cast<int>(s.Slots.size()); ++i) {
    Slot& slot = s.Slots[i];
    if (slot.Owner != &file) continue;
    if (ok && slot.Changed && file.Os != nullptr && file.RecordSize > 0) {
      EncodePage(slot.Data, keyLength, image.data());
      std::size_t done = 0;
      const int code = file.Os->WriteAt(std::uint64_t(slot.Number) * std::uint64_t(file.RecordSize),
                                        image.data(), image.size(), &done);
      if (code != 0 || done != image.size()) ok = false;
    }
    Release(i);
  }
  return ok;
}

void DropPages(const DataFile& file) {
  Stack& s = S();
  for (int i = 0; i < static_cast<int>(s.Slots.size()); ++i) {
    if (s.Slots[i].Owner == &file) Release(i);
  }
}

void RelocatePages(const DataFile& from, DataFile& to) {
  Stack& s = S();
  for (int i = 0; i < static_cast<int>(s.Slots.size()); ++i) {
    Slot& slot = s.Slots[i];
    if (slot.Owner != &from) continue;
    s.Where.erase(SlotKey{&from, slot.Number});
    slot.Owner = &to;
    s.Where[SlotKey{&to, slot.Number}] = i;
  }
}

}  // namespace keyed::detail
