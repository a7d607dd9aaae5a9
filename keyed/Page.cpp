#include "keyed/Page.h"

#include <cstring>

#include "keyed/KeyedFormat.h"

namespace keyed {

void Page::InsertItem(int position, const PageItem& item) {
  std::memmove(&Items[position + 1], &Items[position],
               static_cast<std::size_t>(ItemCount - position) * sizeof(PageItem));
  Items[position] = item;
  ++ItemCount;
}

void Page::RemoveItem(int position) {
  std::memmove(&Items[position], &Items[position + 1],
               static_cast<std::size_t>(ItemCount - position - 1) * sizeof(PageItem));
  --ItemCount;
  Items[ItemCount] = PageItem{};
}

const char* PageFaultText(PageFault fault) {
  switch (fault) {
    case PageFault::kSound: return "sound";
    case PageFault::kItemCount: return "item count above 64";
    case PageFault::kKeyLength: return "key length above the key length of the index";
    case PageFault::kMixedChildren: return "leaf and internal child links mixed";
    case PageFault::kKeyOrder: return "keys out of order";
  }
  return "";
}

PageFault DecodePage(const unsigned char* image, int keyLength, Page* page) {
  // Only the items in use are filled in: nothing reads the slots beyond
  // ItemCount or the key bytes beyond a key's length.
  const int count = image[0];
  page->ItemCount = 0;
  page->LeftChild = 0;
  if (count > kPageItems) return PageFault::kItemCount;
  page->ItemCount = count;
  page->LeftChild = format::DecodeFixed32(image + 1);
  for (int i = 1; i <= count; ++i) {
    const unsigned char* at = image + format::ItemOffset(i, keyLength);
    PageItem& item = page->Items[i - 1];
    item.DataRecord = format::DecodeFixed32(at);
    item.RightChild = format::DecodeFixed32(at + 4);
    if (at[8] > keyLength) return PageFault::kKeyLength;
    item.KeyLength = at[8];
    std::memcpy(item.Key, at + 9, item.KeyLength);
  }
  // A leaf has no child links at all, an internal page one per gap.
  const bool leaf = page->LeftChild == 0;
  for (int i = 0; i < count; ++i) {
    if ((page->Items[i].RightChild == 0) != leaf) return PageFault::kMixedChildren;
  }
  for (int i = 1; i < count; ++i) {
    const PageItem& a = page->Items[i - 1];
    // Pairs strictly ascending: an index opened with the other duplicates
    // setting still reads; a no-duplicates index is checked further by Verify.
    if (CompareItem(a.Key, a.KeyLength, a.DataRecord, true, page->Items[i]) >= 0) {
      return PageFault::kKeyOrder;
    }
  }
  return PageFault::kSound;
}

void EncodePage(const Page& page, int keyLength, unsigned char* image) {
  std::memset(image, 0, static_cast<std::size_t>(PageRecordSize(keyLength)));
  image[0] = static_cast<unsigned char>(page.ItemCount);
  format::EncodeFixed32(image + 1, page.LeftChild);
  for (int i = 1; i <= page.ItemCount; ++i) {
    unsigned char* at = image + format::ItemOffset(i, keyLength);
    const PageItem& item = page.Items[i - 1];
    format::EncodeFixed32(at, item.DataRecord);
    format::EncodeFixed32(at + 4, item.RightChild);
    at[8] = item.KeyLength;
    std::memcpy(at + 9, item.Key, item.KeyLength);
  }
}

}  // namespace keyed
