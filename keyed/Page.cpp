#include "keyed/Page.h"

#include <bit>
#include <cstddef>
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

namespace {

// On a little-endian host the in-memory item is the on-disk item widened to
// kMaxKeyLen key bytes (DataRecord, RightChild, key length, key), so that an
// item of a page of key length L moves as one copy of L + 9 bytes.
constexpr bool kItemIsDiskLayout =
    std::endian::native == std::endian::little && offsetof(PageItem, DataRecord) == 0 &&
    offsetof(PageItem, RightChild) == 4 && offsetof(PageItem, KeyLength) == 8 &&
    offsetof(PageItem, Key) == format::kItemFixedBytes;

// One pass over the items: copy, then the checks. A bad key length is
// reported before anything else, a mix of leaf and internal links before an
// order fault, whatever items they are found in.
template <int L>
PageFault DecodeItems(const unsigned char* image, int keyLength, Page* page) {
  const int count = page->ItemCount;
  const bool leaf = page->LeftChild == 0;
  bool mixed = false, misordered = false;
  for (int i = 0; i < count; ++i) {
    const unsigned char* at = image + format::ItemOffset(i + 1, keyLength);
    PageItem& item = page->Items[i];
    if (at[8] > keyLength) return PageFault::kKeyLength;
    if constexpr (L > 0) {
      std::memcpy(static_cast<void*>(&item), at, static_cast<std::size_t>(L + format::kItemFixedBytes));
    } else {
      item.DataRecord = format::DecodeFixed32(at);
      item.RightChild = format::DecodeFixed32(at + 4);
      item.KeyLength = at[8];
      std::memcpy(item.Key, at + 9, item.KeyLength);
    }
    mixed |= (item.RightChild == 0) != leaf;
    // Pairs strictly ascending: an index opened with the other duplicates
    // setting still reads; a no-duplicates index is checked further by Verify.
    if (i > 0) {
      const PageItem& before = page->Items[i - 1];
      misordered |= CompareItem(before.Key, before.KeyLength, before.DataRecord, true, item) >= 0;
    }
  }
  if (mixed) return PageFault::kMixedChildren;
  if (misordered) return PageFault::kKeyOrder;
  return PageFault::kSound;
}

template <int L>
void EncodeItems(const Page& page, int keyLength, unsigned char* image) {
  for (int i = 0; i < page.ItemCount; ++i) {
    unsigned char* at = image + format::ItemOffset(i + 1, keyLength);
    const PageItem& item = page.Items[i];
    if constexpr (L > 0) {
      // The key bytes beyond the key's length are cleared after the copy.
      std::memcpy(at, &item, static_cast<std::size_t>(L + format::kItemFixedBytes));
      const int length = item.KeyLength < L ? item.KeyLength : L;
      std::memset(at + format::kItemFixedBytes + length, 0, static_cast<std::size_t>(L - length));
    } else {
      format::EncodeFixed32(at, item.DataRecord);
      format::EncodeFixed32(at + 4, item.RightChild);
      at[8] = static_cast<unsigned char>(item.KeyLength < keyLength ? item.KeyLength : keyLength);
      const int length = item.KeyLength < keyLength ? item.KeyLength : keyLength;
      std::memcpy(at + 9, item.Key, static_cast<std::size_t>(length));
      std::memset(at + 9 + length, 0, static_cast<std::size_t>(keyLength - length));
    }
  }
}

}  // namespace

PageFault DecodePage(const unsigned char* image, int keyLength, Page* page) {
  // Only the items in use are filled in: nothing reads the slots beyond
  // ItemCount or the key bytes beyond a key's length.
  const int count = image[0];
  page->ItemCount = 0;
  page->LeftChild = 0;
  if (count > kPageItems) return PageFault::kItemCount;
  page->ItemCount = count;
  page->LeftChild = format::DecodeFixed32(image + 1);
  if constexpr (kItemIsDiskLayout) {
    // The key lengths of this system's indexes get a copy of constant size.
    if (keyLength == 20) return DecodeItems<20>(image, keyLength, page);
    if (keyLength == 15) return DecodeItems<15>(image, keyLength, page);
  }
  return DecodeItems<0>(image, keyLength, page);
}

void EncodePage(const Page& page, int keyLength, unsigned char* image) {
  image[0] = static_cast<unsigned char>(page.ItemCount);
  format::EncodeFixed32(image + 1, page.LeftChild);
  if (kItemIsDiskLayout && keyLength == 20) {
    EncodeItems<20>(page, keyLength, image);
  } else if (kItemIsDiskLayout && keyLength == 15) {
    EncodeItems<15>(page, keyLength, image);
  } else {
    EncodeItems<0>(page, keyLength, image);
  }
  // The slots beyond ItemCount.
  const int used = format::ItemOffset(page.ItemCount + 1, keyLength);
  std::memset(image + used, 0, static_cast<std::size_t>(PageRecordSize(keyLength) - used));
}

}  // namespace keyed
