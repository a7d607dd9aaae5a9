// The key operations that change an index: AddKey and DeleteKey, with the
// B-tree's splits, borrows and merges, which keep the fill rule of
// KeyedFormat.h.
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "keyed/FatalReport.h"
#include "keyed/IndexPages.h"
#include "keyed/Keyed.h"
#include "keyed/KeyedFormat.h"
#include "keyed/KitState.h"
#include "keyed/TreeWalk.h"

namespace keyed {

using detail::Fail;
using detail::Operation;

namespace {

constexpr int kMinItems = format::kMinPageItems;
constexpr int kMaxItems = format::kPageItems;
// With 64 items a page is full, and the insert that overfills it makes 65 = 32 + 1 + 32, so both
// halves of a split meet the minimum at once.
static_assert(kMaxItems + 1 == 2 * kMinItems + 1, "a split leaves two pages of kMinItems");

// Page and child index followed, root first. A step is taken only above a
// leaf, and PageAtDepth stops a descent deeper than a tree can be, so the
// path is held in place rather than allocated at every change.
class Path {
 public:
  // Nothing here checks bounds: callers test empty() before back() or pop_back(), and the number
  // of steps is kept down by the depth check in the descents.
  bool empty() const { return size_ == 0; }
  const std::pair<std::int32_t, int>& back() const { return steps_[static_cast<std::size_t>(size_ - 1)]; }
  void pop_back() { --size_; }
  void emplace_back(std::int32_t page, int child) { steps_[static_cast<std::size_t>(size_++)] = {page, child}; }

 private:
  std::array<std::pair<std::int32_t, int>, detail::kMaxTreeHeight> steps_{};
  int size_ = 0;
};

// The key must already be cut to the index's key length, since the copy into the item has no check
// of its own. RightChild is left for the caller to set where the item goes into an internal page.
PageItem MakeItem(const std::string& key, std::int32_t record) {
  PageItem item;
  item.DataRecord = record;
  item.KeyLength = static_cast<std::uint8_t>(key.size());
  std::memcpy(item.Key, key.data(), key.size());
  return item;
}

detail::PageEdit AllocatePage(IndexFile& index, std::int32_t* number) {
  Operation op("AddRec", index.File);
  return detail::NewPage(index, number);
}

void ReleasePage(IndexFile& index, std::int32_t number) {
  Operation op("DeleteRec", index.File);
  detail::FreePage(index, number);
}

// Inserts `up` at `position` of page `target`, splitting full pages up the
// path; a split root gets a new root above it.
void InsertUpwards(IndexFile& index, Path& path, std::int32_t target, int position, PageItem up) {
  for (;;) {
    const detail::PageEdit page = detail::ChangePage(index, target);
    // The item goes in before the page is measured, so a page in memory must have room for 65
    // items for a moment, one more than the format stores.
    page->InsertItem(position, up);
    if (page->ItemCount <= kMaxItems) return;
    // 65 items: 32 stay, the middle one goes up, 32 move to a new page.
    Page right;
    right.Reset(page->KeyLength());
    const PageItem middle = page->Item(kMinItems);
    // The middle item leaves its right subtree behind: those keys lie between it and the first
    // item moved, which is where the new page's LeftChild belongs.
    right.LeftChild = middle.RightChild;
    right.AppendItems(*page, kMinItems + 1, kMinItems);
    page->ItemCount = kMinItems;
    std::int32_t rightNumber = 0;
    *AllocatePage(index, &rightNumber) = right;
    up = middle;
    // Everything in the new page is greater than the middle item, so it hangs to that item's
    // right, while the target page keeps its number and stays on the left.
    up.RightChild = rightNumber;
    if (path.empty()) {
      std::int32_t rootNumber = 0;
      const detail::PageEdit root = AllocatePage(index, &rootNumber);
      // The old root becomes the left child and the new root starts with a single item, which the
      // fill rule permits for a root only.
      root->LeftChild = target;
      root->InsertItem(0, up);
      detail::SetRoot(index, rootNumber);
      detail::SetTreeHeight(index, detail::TreeHeight(index) + 1);
      return;
    }
    // The child index followed down is also the insert position. If child 3 was split, the item
    // goes in at 3: Child(3) is still the old page and Child(4) is the new one.
    target = path.back().first;
    position = path.back().second;
    path.pop_back();
  }
}

// All leaves lie at one depth, so siblings are either all leaves or all internal pages. Checking
// this before items move keeps a damaged tree from being mixed further.
void CheckSibling(IndexFile& index, const Page& sibling, std::int32_t number, bool leaf) {
  if (sibling.ItemCount == 0 || sibling.IsLeaf() != leaf) Fail(index.File, kDamagedFile, number);
}

// Brings `node` back to at least 32 items by borrowing from a sibling with
// more than 32, else merging it with one; repeats up the path. An emptied
// root hands the tree to its only child.
void Rebalance(IndexFile& index, Path& path, std::int32_t node) {
  while (!path.empty()) {
    const detail::PageView current = detail::PeekPage(index, node);
    // Leaves the loop rather than the function, so that the root check below still runs.
    if (current->ItemCount >= kMinItems) break;
    const bool leaf = current->IsLeaf();
    const auto [parentNumber, ci] = path.back();
    path.pop_back();
    const detail::PageView parent = detail::PeekPage(index, parentNumber);
    // Page 0 is the header record and never a child, so 0 can stand for "no sibling on this side".
    const std::int32_t leftNumber = ci > 0 ? parent->Child(ci - 1) : 0;
    const std::int32_t rightNumber = ci < parent->ItemCount ? parent->Child(ci + 1) : 0;
    if (leftNumber == 0 && rightNumber == 0) Fail(index.File, kDamagedFile, parentNumber);

    if (leftNumber != 0) {
      const detail::PageView left = detail::PeekPage(index, leftNumber);
      CheckSibling(index, *left, leftNumber, leaf);
      if (left->ItemCount > kMinItems) {
        const detail::PageEdit l = detail::ChangePage(index, leftNumber);
        // Borrowing turns through the parent: the left page's last item replaces the separator,
        // and the old separator comes down to the front of the node. With 33 and 31 items, both
        // end at 32.
        const PageItem last = l->Item(l->ItemCount - 1);
        l->RemoveItem(l->ItemCount - 1);
        const detail::PageEdit p = detail::ChangePage(index, parentNumber);
        PageItem separator = p->Item(ci - 1);
        p->SetItem(ci - 1, last);
        // SetItem brought along the child that the item had in the left page; the separator's
        // right child must again be the node.
        p->SetRightChild(ci - 1, node);
        const detail::PageEdit n = detail::ChangePage(index, node);
        // The node's old LeftChild lies just right of the separator, and the borrowed item's right
        // subtree just left of it. LeftChild has to be read here before the next line replaces it.
        separator.RightChild = n->LeftChild;
        n->LeftChild = last.RightChild;
        n->InsertItem(0, separator);
        return;
      }
    }
    if (rightNumber != 0) {
      const detail::PageView right = detail::PeekPage(index, rightNumber);
      CheckSibling(index, *right, rightNumber, leaf);
      if (right->ItemCount > kMinItems) {
        const detail::PageEdit r = detail::ChangePage(index, rightNumber);
        const PageItem first = r->Item(0);
        // Saved before LeftChild is overwritten: this subtree lies between the old separator and
        // the borrowed item, so it moves to the node as the separator's right child.
        const std::int32_t rightLeft = r->LeftChild;
        r->LeftChild = first.RightChild;
        r->RemoveItem(0);
        const detail::PageEdit p = detail::ChangePage(index, parentNumber);
        PageItem separator = p->Item(ci);
        p->SetItem(ci, first);
        p->SetRightChild(ci, rightNumber);
        const detail::PageEdit n = detail::ChangePage(index, node);
        separator.RightChild = rightLeft;
        n->InsertItem(n->ItemCount, separator);
        return;
      }
    }
    // Merge: at most 31 + 1 + 32 = 64 items.
    std::int32_t keep = 0, gone = 0;
    int separatorAt = 0;
    // The merge always keeps the left page of the pair, so the absorbed items can simply be
    // appended in key order.
    if (leftNumber != 0) {
      keep = leftNumber, gone = node, separatorAt = ci - 1;
    } else {
      keep = node, gone = rightNumber, separatorAt = ci;
    }
    // A copy by value, so the items stay at hand whatever happens to the page while the parent and
    // the kept page are changed.
    const Page absorbed = *detail::PeekPage(index, gone);
    const detail::PageEdit p = detail::ChangePage(index, parentNumber);
    PageItem separator = p->Item(separatorAt);
    // The separator's RightChild is the page being absorbed, so removing the item also removes the
    // parent's only link to it.
    p->RemoveItem(separatorAt);
    const detail::PageEdit k = detail::ChangePage(index, keep);
    if (k->ItemCount + 1 + absorbed.ItemCount > kMaxItems) Fail(index.File, kDamagedFile, gone);
    separator.RightChild = absorbed.LeftChild;
    k->InsertItem(k->ItemCount, separator);
    k->AppendItems(absorbed, 0, absorbed.ItemCount);
    ReleasePage(index, gone);
    // The parent has lost an item and may now be below 32 itself, so the next round examines it.
    node = parentNumber;
  }
  const detail::PageView root = detail::PeekPage(index, index.Root);
  // An empty internal root still has its LeftChild, which becomes the root one level lower. In an
  // empty leaf root LeftChild is 0, which makes the index empty with height 0.
  if (root->ItemCount == 0) {
    // SetRoot changes index.Root, so the old number is kept for the release, which comes last
    // because the new root is read from that page.
    const std::int32_t old = index.Root;
    detail::SetRoot(index, root->LeftChild);
    detail::SetTreeHeight(index, index.Root == 0 ? 0 : detail::TreeHeight(index) - 1);
    ReleasePage(index, old);
  }
}

}  // namespace

void AddKey(IndexFile& index, std::int32_t& recordNumber, std::string& key) {
  Operation op("AddKey", index.File);
  detail::RequireWritable(index.File);
  detail::RequireOpen(index.File);
  detail::CutKey(index, key);
  detail::ResetCursor(index);
  PageItem item = MakeItem(key, recordNumber);
  if (index.Root == 0) {
    std::int32_t rootNumber = 0;
    const detail::PageEdit root = AllocatePage(index, &rootNumber);
    root->InsertItem(0, item);
    detail::SetRoot(index, rootNumber);
    detail::SetTreeHeight(index, 1);
    StatusOk = true;
    return;
  }
  const detail::Probe probe = detail::MakeProbe(key, recordNumber, index.Duplicates);
  Path path;
  std::int32_t page = index.Root;
  const int height = detail::TreeHeight(index);
  for (int depth = 1;; ++depth) {
    const detail::PageView p = detail::PageAtDepth(index, page, depth, height);
    const int position = detail::LowerBound(*p, probe);
    // Entries live in internal pages too, so a match is looked for at each level. Nothing has been
    // changed yet when the duplicate is refused.
    if (position < p->ItemCount && detail::SameEntry(probe, *p, position)) {
      StatusOk = false;
      return;
    }
    if (p->IsLeaf()) {
      // New entries enter at a leaf only; internal pages gain items just through splits, which
      // keeps all leaves at one depth.
      InsertUpwards(index, path, page, position, item);
      StatusOk = true;
      return;
    }
    path.emplace_back(page, position);
    page = p->Child(position);
  }
}

void DeleteKey(IndexFile& index, std::int32_t& recordNumber, std::string& key) {
  Operation op("DeleteKey", index.File);
  detail::RequireWritable(index.File);
  detail::RequireOpen(index.File);
  detail::CutKey(index, key);
  detail::ResetCursor(index);
  // Set first, so that both early returns below, for an empty index and for a key not found,
  // report the miss.
  StatusOk = false;
  if (index.Root == 0) return;
  const detail::Probe probe = detail::MakeProbe(key, recordNumber, index.Duplicates);
  Path path;
  std::int32_t page = index.Root;
  int depth = 1;
  int position = 0;
  const int height = detail::TreeHeight(index);
  for (;; ++depth) {
    const detail::PageView p = detail::PageAtDepth(index, page, depth, height);
    position = detail::LowerBound(*p, probe);
    if (position < p->ItemCount && detail::SameEntry(probe, *p, position)) {
      break;
    }
    if (p->IsLeaf()) return;
    path.emplace_back(page, position);
    page = p->Child(position);
  }
  const detail::PageView found = detail::PeekPage(index, page);
  // Read before the entry is removed or overwritten. The caller's variable is assigned only at the
  // end, so a miss leaves it alone.
  const std::int32_t deliveredRecord = found->DataRecord(position);
  std::int32_t leafNumber = page;
  if (found->IsLeaf()) {
    detail::ChangePage(index, page)->RemoveItem(position);
  } else {
    // An internal entry is replaced by its predecessor, the last entry of
    // the rightmost leaf of its left subtree.
    path.emplace_back(page, position);
    leafNumber = found->Child(position);
    // The depth count goes on from the page where the entry was found, so the height check covers
    // the whole way from the root.
    for (++depth;; ++depth) {
      const detail::PageView p = detail::PageAtDepth(index, leafNumber, depth, height);
      if (p->IsLeaf()) break;
      // Child(ItemCount) is the rightmost child; the step is recorded so that Rebalance can climb
      // back through these pages.
      path.emplace_back(leafNumber, p->ItemCount);
      leafNumber = p->Child(p->ItemCount);
    }
    const detail::PageEdit leaf = detail::ChangePage(index, leafNumber);
    PageItem predecessor = leaf->Item(leaf->ItemCount - 1);
    leaf->RemoveItem(leaf->ItemCount - 1);
    const detail::PageEdit holder = detail::ChangePage(index, page);
    // The predecessor comes from a leaf and has no subtree, so it must take over the right child
    // of the entry it replaces, or that subtree would be lost.
    predecessor.RightChild = holder->RightChild(position);
    holder->SetItem(position, predecessor);
  }
  // Whichever way the entry went, it is the leaf that lost an item, so the repair starts there and
  // climbs the recorded path.
  Rebalance(index, path, leafNumber);
  recordNumber = deliveredRecord;
  StatusOk = true;
}

}  // namespace keyed
