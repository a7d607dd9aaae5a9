// Walking an index's B-tree: the checked descent, the cursor steps, and the
// tree height. Internal to the key operations.
//
// Cursor path: step 1 is the root. A step above the last names the page
// passed and the child followed (0 for LeftChild, k for the RightChild of
// item k); the last step names the current entry (item 1..ItemCount).
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "keyed/IndexPages.h"
#include "keyed/Keyed.h"
#include "keyed/KeyedFormat.h"
#include "keyed/KitState.h"
#include "keyed/Page.h"

namespace keyed::detail {

// The height no sound index can exceed: every internal page but the root
// has at least format::kMinPageItems + 1 children, the root at least 2, so a
// tree of height h has at least 2 * 33^(h - 2) leaves, and page numbers are
// 32-bit signed.
constexpr int MaxTreeHeight() {
  constexpr long double kFewestChildren = format::kMinPageItems + 1;
  long double leaves = 2;
  int height = 2;
  while (leaves * kFewestChildren <= static_cast<long double>(std::numeric_limits<std::int32_t>::max())) {
    leaves *= kFewestChildren;
    ++height;
  }
  return height;
}
constexpr int kMaxTreeHeight = MaxTreeHeight();
static_assert(kMaxTreeHeight == 7);

struct Probe {
  unsigned char Key[format::kKeyReadBytes] = {};  // zeros beyond Length
  int Length = 0;
  std::uint64_t Prefix = 0;  // format::KeyPrefix of the key
  std::int32_t Record = 0;
  bool UseRecord = false;  // duplicates: order by record number after the key
};

// Cuts the caller's key variable to the index's key length.
void CutKey(const IndexFile& index, std::string& key);
Probe MakeProbe(const std::string& key, std::int32_t record, bool useRecord);
// First item not less than the probe (0..ItemCount), by binary search.
int LowerBound(const Page& page, const Probe& probe);
bool SameKey(const Probe& probe, const Page& page, int i);
// The same key and, with duplicates, the same record.
bool SameEntry(const Probe& probe, const Page& page, int i);

// Levels of the tree (0 when empty); learnt once from the leftmost path.
int TreeHeight(IndexFile& index);
void SetTreeHeight(IndexFile& index, int height);
void SetRoot(IndexFile& index, std::int32_t root);
// The page expected at `depth` (root 1) of a tree `height` levels high
// (TreeHeight, learnt once per descent): an empty page, or a leaf above the
// leaf level or an internal page on it, is a damaged index. Inline, with
// the stack's lookup: a descent mostly finds every page held, and a call
// per level would cost more than the lookup.
inline PageView PageAtDepth(IndexFile& index, std::int32_t page, int depth, int height) {
  PageStack& stack = K().Pages;
  const int held = stack.Find(index.File.Id, page);
  const PageView p = held >= 0 ? PageView(&stack.PageAt(held), stack, held) : PeekPage(index, page);
  if (p->ItemCount == 0 || p->IsLeaf() != (depth == height) || depth > height) {
    Fail(index.File, kDamagedFile, page);
  }
  return p;
}

void ResetCursor(IndexFile& index);
void PushStep(IndexFile& index, std::int32_t page, int item);
// Cursor moves; false (and the cursor reset) past either end.
bool StepNext(IndexFile& index);
bool StepPrev(IndexFile& index);
// The shorter key length of this system's indexes (the ASDP-number ones).
constexpr std::size_t kShortKeyLength = 15;

// The key of item i into the caller's variable as it is: no string is made
// on the way. The item's key bytes are copied as many as the index's key
// length, then cut to the key's own: a copy of the same size at every step
// of a scan costs a third of one of each key's size, which the processor
// cannot foresee. For the system's two key lengths the copy has its length
// as a constant, a few moves in place rather than a call (a scan asks for
// one length all along).
inline void DeliverKey(std::string& key, const Page& page, int i) {
  const auto length = static_cast<std::size_t>(page.KeyLengthOf(i));
  const auto width = static_cast<std::size_t>(page.KeyLength());
  const auto* from = reinterpret_cast<const char*>(page.KeyOf(i));
  if (length <= width && width == format::kMaxKeyLength) {
    key.assign(from, format::kMaxKeyLength);
  } else if (length <= width && width == kShortKeyLength) {
    key.assign(from, kShortKeyLength);
  } else {
    key.assign(from, length <= width ? width : length);
  }
  key.resize(length);
}

// StepNext and Deliver at once when the next entry is in the leaf the
// cursor stands on and that leaf is the stack's most recent page (most steps
// of an ordered scan): one page looked at, only the key copied, nothing that
// can fail. False, nothing changed, when the full step must be taken.
// Inline: it is the whole of most NextKey calls.
inline bool StepNextInLeaf(IndexFile& index, std::int32_t& recordNumber, std::string& key) {
  const std::size_t depth = index.CursorPath.size();
  // The checks of CursorFits that matter for this step; the full step
  // checks the rest when the cursor leaves the leaf.
  if (depth == 0 || depth > static_cast<std::size_t>(kMaxTreeHeight) ||
      index.CursorDepth != static_cast<std::int32_t>(depth) || index.CursorPath.front().Page != index.Root) {
    return false;
  }
  CursorStep& here = index.CursorPath.back();
  const Page* p = K().Pages.NewestPage(index.File.Id, here.Page);
  if (p == nullptr || !p->IsLeaf() || here.Item < 1 || here.Item >= p->ItemCount) return false;
  const int next = here.Item;  // 0-based: the item after the current one
  here.Item = next + 1;
  recordNumber = p->DataRecord(next);
  DeliverKey(key, *p, next);
  return true;
}
// Copies the current entry into the caller's variables.
void Deliver(IndexFile& index, std::int32_t& recordNumber, std::string& key);

}  // namespace keyed::detail
