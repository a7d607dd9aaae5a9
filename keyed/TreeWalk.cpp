/*
 * Moves a cursor through a B-tree in key order and searches single pages for a key. The cursor is
 * a stack of page and item pairs from the root down, kept in the IndexFile between calls. Each
 * step looks at the top pair, then goes down into a child, moves along a leaf, or pops back to an
 * ancestor that still has an entry. Deliver reads that top pair, so it may be called only after a
 * step has returned true.
 */
#include "keyed/TreeWalk.h"

#include <cstring>

#include "keyed/FatalReport.h"
#include "keyed/IndexPages.h"
#include "keyed/KeyedFormat.h"
#include "keyed/KitState.h"
#include "platform/Files.h"

namespace keyed::detail {

void CutKey(const IndexFile& index, std::string& key) {
  if (key.size() > index.KeyLength) key.resize(index.KeyLength);
}

// Bytes past kMaxKeyLen are dropped, and the prefix is taken from the copied bytes so that it
// agrees with the full comparison.
Probe MakeProbe(const std::string& key, std::int32_t record, bool useRecord) {
  Probe probe;
  probe.Length = static_cast<int>(key.size() < kMaxKeyLen ? key.size() : kMaxKeyLen);
  std::memcpy(probe.Key, key.data(), static_cast<std::size_t>(probe.Length));
  probe.Prefix = format::KeyPrefix(probe.Key, probe.Length);
  probe.Record = record;
  probe.UseRecord = useRecord;
  return probe;
}

// Prefixes decide when they differ; the full comparison runs only on a tie. Items before low are
// less than the probe, those from high on are not. With 5 items of which 3 are less, low and high
// go 0 and 5, 3 and 5, 3 and 4, 3 and 3, and the result is 3.
int LowerBound(const Page& page, const Probe& probe) {
  int low = 0, high = page.ItemCount;
  while (low < high) {
    const int mid = (low + high) / 2;
    const std::uint64_t prefix = page.PrefixOf(mid);
    const bool after = probe.Prefix != prefix
                           ? probe.Prefix > prefix
                           : CompareItem(probe.Key, probe.Length, probe.Record, probe.UseRecord, page, mid) > 0;
    if (after) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

bool SameKey(const Probe& probe, const Page& page, int i) {
  return probe.Prefix == page.PrefixOf(i) &&
         format::CompareKeys(probe.Key, probe.Length, page.KeyOf(i), page.KeyLengthOf(i)) == 0;
}

bool SameEntry(const Probe& probe, const Page& page, int i) {
  return probe.Prefix == page.PrefixOf(i) &&
         CompareItem(probe.Key, probe.Length, probe.Record, probe.UseRecord, page, i) == 0;
}

void SetRoot(IndexFile& index, std::int32_t root) {
  index.Root = root;
  index.File.RootPage = root;
}

// TreeHeight returns the stored height while it is above 0, so a change in the number of levels
// must be stored here too; storing 0 makes it measure again.
void SetTreeHeight(IndexFile& index, int height) {
  if (OpenHandle* h = Find(index.File)) h->Height = height;
}

int TreeHeight(IndexFile& index) {
  if (index.Root == 0) return 0;
  OpenHandle* h = Find(index.File);
  if (h == nullptr) Fail(index.File, platform::dos::kFileNotOpen, 0);
  if (h->Height > 0) return h->Height;
  // Bounded: a longer leftmost path is a cycle or a damaged index.
  std::int32_t page = index.Root;
  for (int depth = 1; depth <= kMaxTreeHeight; ++depth) {
    const detail::PageView p = PeekPage(index, page);
    if (p->ItemCount == 0) Fail(index.File, kDamagedFile, page);
    if (p->IsLeaf()) {
      SetTreeHeight(index, depth);
      return depth;
    }
    page = p->LeftChild;
  }
  Fail(index.File, kDamagedFile, page);
}

void ResetCursor(IndexFile& index) {
  index.CursorPath.clear();
  index.CursorDepth = 0;
}

void PushStep(IndexFile& index, std::int32_t page, int item) {
  index.CursorPath.push_back(CursorStep{page, item});
  index.CursorDepth = static_cast<std::int32_t>(index.CursorPath.size());
}

namespace {

void PopStep(IndexFile& index) {
  index.CursorPath.pop_back();
  index.CursorDepth = static_cast<std::int32_t>(index.CursorPath.size());
}

// The depth to check is the path's length plus one, so the path must hold exactly the ancestors of
// `page` on entry.
void DescendFirst(IndexFile& index, std::int32_t page) {
  const int height = TreeHeight(index);
  for (;;) {
    const int depth = static_cast<int>(index.CursorPath.size()) + 1;
    const detail::PageView p = PageAtDepth(index, page, depth, height);
    if (p->IsLeaf()) {
      PushStep(index, page, 1);
      return;
    }
    const std::int32_t child = p->LeftChild;
    PushStep(index, page, 0);
    page = child;
  }
}

void DescendLast(IndexFile& index, std::int32_t page) {
  const int height = TreeHeight(index);
  for (;;) {
    const int depth = static_cast<int>(index.CursorPath.size()) + 1;
    const detail::PageView p = PageAtDepth(index, page, depth, height);
    const int count = p->ItemCount;
    const std::int32_t child = p->Child(count);
    PushStep(index, page, count);
    if (p->IsLeaf()) return;
    page = child;
  }
}

// A cursor that does not fit the tree (a handle changed behind the kit's
// back) starts again from its end rather than reading out of bounds.
bool CursorFits(IndexFile& index) {
  if (index.CursorDepth != static_cast<std::int32_t>(index.CursorPath.size())) return false;
  if (index.CursorPath.empty()) return true;
  if (index.CursorPath.size() > static_cast<std::size_t>(kMaxTreeHeight)) return false;
  if (index.CursorPath.front().Page != index.Root) return false;
  for (const CursorStep& step : index.CursorPath) {
    // A fixed limit, tested without reading the page; Deliver tests the item against the page's
    // own count.
    if (step.Item < 0 || step.Item > format::kPageItems) return false;
  }
  return true;
}

}  // namespace

bool StepNext(IndexFile& index) {
  if (!CursorFits(index)) ResetCursor(index);
  if (index.Root == 0) {
    ResetCursor(index);
    return false;
  }
  // An empty path counts as before the first entry here and as after the last in StepPrev, so a
  // call after running off the end starts over.
  if (index.CursorPath.empty()) {
    DescendFirst(index, index.Root);
    return true;
  }
  const CursorStep here = index.CursorPath.back();
  const detail::PageView p = PeekPage(index, here.Page);
  // The entry after item k of an internal page is the first one under child k. The step keeps its
  // number, which now names the child followed.
  if (!p->IsLeaf()) {
    DescendFirst(index, p->Child(here.Item));
    return true;
  }
  if (here.Item < p->ItemCount) {
    index.CursorPath.back().Item = here.Item + 1;
    return true;
  }
  PopStep(index);
  // Coming up from child k, the next entry is item k + 1. On a page of 3 items, child 2 leads to
  // item 3, while child 3 pops again.
  while (!index.CursorPath.empty()) {
    CursorStep& up = index.CursorPath.back();
    if (up.Item < PeekPage(index, up.Page)->ItemCount) {
      ++up.Item;
      return true;
    }
    PopStep(index);
  }
  ResetCursor(index);
  return false;
}

bool StepPrev(IndexFile& index) {
  if (!CursorFits(index)) ResetCursor(index);
  if (index.Root == 0) {
    ResetCursor(index);
    return false;
  }
  if (index.CursorPath.empty()) {
    DescendLast(index, index.Root);
    return true;
  }
  const CursorStep here = index.CursorPath.back();
  const detail::PageView p = PeekPage(index, here.Page);
  if (!p->IsLeaf()) {
    // The entry before item k is the last one under child k - 1, so the step is renumbered to that
    // child before the descent.
    const int child = here.Item - 1;
    const std::int32_t page = p->Child(child);
    index.CursorPath.back().Item = child;
    DescendLast(index, page);
    return true;
  }
  if (here.Item > 1) {
    index.CursorPath.back().Item = here.Item - 1;
    return true;
  }
  PopStep(index);
  while (!index.CursorPath.empty()) {
    // Item k lies just before child k, so the number already names the entry wanted; 0 is the
    // leftmost child, with nothing before it on this page.
    if (index.CursorPath.back().Item >= 1) return true;
    PopStep(index);
  }
  ResetCursor(index);
  return false;
}

void Deliver(IndexFile& index, std::int32_t& recordNumber, std::string& key) {
  const CursorStep here = index.CursorPath.back();
  const detail::PageView p = PeekPage(index, here.Page);
  if (here.Item < 1 || here.Item > p->ItemCount) Fail(index.File, kDamagedFile, here.Page);
  recordNumber = p->DataRecord(here.Item - 1);
  DeliverKey(key, *p, here.Item - 1);
}

}  // namespace keyed::detail
