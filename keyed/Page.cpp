/*
 * Edits an index page directly in its on-disk byte layout, with an array of key prefixes kept in
 * step beside it. DecodePage takes an image in and checks it, the item methods shift bytes and
 * prefixes together, and SealedImage makes the bytes fit to write. ItemCount and LeftChild are
 * plain numbers in between, so the image's own header is stale until it is sealed.
 */
#include "keyed/Page.h"

#include <cstddef>
#include <cstring>

#include "keyed/KeyedFormat.h"

namespace keyed {

void Page::Reset(int keyLength) {
  ItemCount = 0;
  LeftChild = 0;
  keyLength_ = keyLength;
  itemBytes_ = format::ItemBytes(keyLength);
  std::memset(bytes_, 0, sizeof bytes_);
  std::memset(prefixes_, 0, sizeof prefixes_);
}

// The length byte sizes the copy into Key, so it must not exceed kMaxKeyLen; DecodePage refuses
// images that break the index's key length. The rest of Key stays zero from PageItem's
// initializer.
PageItem Page::Item(int i) const {
  PageItem item;
  const unsigned char* at = ItemBytes(i);
  item.DataRecord = format::DecodeFixed32(at + format::kItemDataRecordAt);
  item.RightChild = format::DecodeFixed32(at + format::kItemRightChildAt);
  item.KeyLength = at[format::kItemKeyLengthAt];
  std::memcpy(item.Key, at + format::kItemKeyAt, item.KeyLength);
  return item;
}

void Page::SetItem(int i, const PageItem& item) {
  unsigned char* at = ItemBytes(i);
  format::EncodeFixed32(at + format::kItemDataRecordAt, item.DataRecord);
  format::EncodeFixed32(at + format::kItemRightChildAt, item.RightChild);
  at[format::kItemKeyLengthAt] = item.KeyLength;
  // Copies the full key length of the index, not just item.KeyLength, so the item's zero tail
  // overwrites a longer key that lay here before.
  std::memcpy(at + format::kItemKeyAt, item.Key, static_cast<std::size_t>(keyLength_));
  SetPrefix(i);
}

// With 5 items and position 2, items 2..4 move to 3..5 before the new one is stored. Position may
// equal ItemCount, which moves nothing.
void Page::InsertItem(int position, const PageItem& item) {
  std::memmove(ItemBytes(position + 1), ItemBytes(position),
               static_cast<std::size_t>(ItemCount - position) * static_cast<std::size_t>(itemBytes_));
  std::memmove(prefixes_ + position + 1, prefixes_ + position,
               static_cast<std::size_t>(ItemCount - position) * sizeof prefixes_[0]);
  SetItem(position, item);
  ++ItemCount;
}

// The position must be below ItemCount, or the byte count turns negative. The old last item's
// bytes remain behind until SealedImage zeros them.
void Page::RemoveItem(int position) {
  std::memmove(ItemBytes(position), ItemBytes(position + 1),
               static_cast<std::size_t>(ItemCount - position - 1) * static_cast<std::size_t>(itemBytes_));
  std::memmove(prefixes_ + position, prefixes_ + position + 1,
               static_cast<std::size_t>(ItemCount - position - 1) * sizeof prefixes_[0]);
  --ItemCount;
}

// Copies raw item bytes, so both pages must have the same key length, and the caller must see that
// the items fit.
void Page::AppendItems(const Page& from, int first, int count) {
  std::memcpy(ItemBytes(ItemCount), from.ItemBytes(first),
              static_cast<std::size_t>(count) * static_cast<std::size_t>(itemBytes_));
  std::memcpy(prefixes_ + ItemCount, from.prefixes_ + first, static_cast<std::size_t>(count) * sizeof prefixes_[0]);
  ItemCount += count;
}

const unsigned char* Page::SealedImage() {
  bytes_[format::kPageItemCountAt] = static_cast<unsigned char>(ItemCount);
  format::EncodeFixed32(bytes_ + format::kPageLeftChildAt, LeftChild);
  for (int i = 0; i < ItemCount; ++i) {
    unsigned char* key = ItemBytes(i) + format::kItemKeyAt;
    const int length = KeyLengthOf(i);
    std::memset(key + length, 0, static_cast<std::size_t>(keyLength_ - length));
  }
  // The length is only non-negative while ItemCount is within format::kPageItems: a page holding
  // the overflow item has to be split before it is sealed.
  std::memset(ItemBytes(ItemCount), 0,
              static_cast<std::size_t>(format::PageRecordSize(keyLength_) - ItemStart(ItemCount)));
  return bytes_;
}

const char* PageFaultText(PageFault fault) {
  switch (fault) {
    case PageFault::kSound: return "sound";
    case PageFault::kItemCount: return "item count above 64";  // format::kPageItems
    case PageFault::kKeyLength: return "key length above the key length of the index";
    case PageFault::kMixedChildren: return "leaf and internal child links mixed";
    case PageFault::kKeyOrder: return "keys out of order";
  }
  return "";
}

PageFault DecodePage(const unsigned char* image, int keyLength, Page* page) {
  page->SetKeyLength(keyLength);
  page->ItemCount = 0;
  page->LeftChild = 0;
  const int count = image[format::kPageItemCountAt];
  if (count > format::kPageItems) return PageFault::kItemCount;
  std::memcpy(page->bytes_, image, static_cast<std::size_t>(format::PageRecordSize(keyLength)));
  page->ItemCount = count;
  page->LeftChild = format::DecodeFixed32(image + format::kPageLeftChildAt);
  // One pass over the items. A bad key length is reported before anything
  // else, a mix of leaf and internal links before an order fault, whatever
  // items they are found in.
  const bool leaf = page->LeftChild == 0;
  bool mixed = false, misordered = false;
  for (int i = 0; i < count; ++i) {
    // Returns at once because the prefix and the comparison below both rely on this length.
    if (page->KeyLengthOf(i) > keyLength) return PageFault::kKeyLength;
    page->SetPrefix(i);
    // With LeftChild 7 the page is internal, so an item whose RightChild is 0 sets mixed; with
    // LeftChild 0 a nonzero one does.
    mixed |= (page->RightChild(i) == 0) != leaf;
    // Pairs strictly ascending: an index opened with the other duplicates
    // setting still reads; a no-duplicates index is checked further by Verify.
    if (i > 0) {
      // Equal keys are ordered by record number: records 4 then 9 pass, while 9 then 4, or 4
      // twice, count as misordered.
      misordered |= CompareItem(page->KeyOf(i - 1), page->KeyLengthOf(i - 1), page->DataRecord(i - 1),
                                true, *page, i) >= 0;
    }
  }
  if (mixed) return PageFault::kMixedChildren;
  if (misordered) return PageFault::kKeyOrder;
  return PageFault::kSound;
}

}  // namespace keyed
