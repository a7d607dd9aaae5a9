// An index page in memory: the items widened to the largest key length, so
// that pages of every index share one layout in the page stack.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "keyed/KeyedFormat.h"
#include "keyed/Keyed.h"

namespace keyed {

struct PageItem {
  std::int32_t DataRecord = 0;
  std::int32_t RightChild = 0;
  std::uint8_t KeyLength = 0;
  unsigned char Key[kMaxKeyLen] = {};
};

struct Page {
  int ItemCount = 0;
  std::int32_t LeftChild = 0;
  // One slot more than a page holds: an insertion overflows here before the
  // page is split.
  PageItem Items[kPageItems + 1];

  bool IsLeaf() const { return LeftChild == 0; }
  // Child k: 0 is LeftChild, k >= 1 the RightChild of item k (1-based).
  std::int32_t Child(int k) const { return k == 0 ? LeftChild : Items[k - 1].RightChild; }
  void SetChild(int k, std::int32_t page) {
    if (k == 0) LeftChild = page; else Items[k - 1].RightChild = page;
  }
  void InsertItem(int position, const PageItem& item);  // position 0-based
  void RemoveItem(int position);
};

// Why a page image is unusable; kSound when it can be used.
enum class PageFault {
  kSound,
  kItemCount,      // ItemCount above 64
  kKeyLength,      // a key length byte above the index's key length
  kMixedChildren,  // a leaf with a child link, or an internal page with a 0 link
  kKeyOrder,       // items not in ascending order
};
const char* PageFaultText(PageFault fault);

// Reads a page image of `keyLength` (bytes of PageRecordSize(keyLength)).
// Meaningless bytes are dropped: only items 1..ItemCount and their keys'
// characters are filled in, and EncodePage writes nothing else. The
// checks keep a damaged page from driving reads or writes out of bounds.
PageFault DecodePage(const unsigned char* image, int keyLength, Page* page);
// Packs the page to its on-disk layout, zeros in every meaningless byte.
void EncodePage(const Page& page, int keyLength, unsigned char* image);

// Eight key bytes as one number in key order.
inline std::uint64_t KeyWord(std::uint64_t loaded) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(loaded);
  return loaded;
}

// Key order of two keys held in arrays of kMaxKeyLen bytes, eight bytes at
// a time: the first differing byte decides, as in format::CompareKeys.
inline int CompareKeyArrays(const unsigned char (&a)[kMaxKeyLen], int aLength,
                            const unsigned char (&b)[kMaxKeyLen], int bLength) {
  const int n = aLength < bLength ? aLength : bLength;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return KeyWord(x) < KeyWord(y) ? -1 : 1;
  }
  if (const int rest = n - i; rest > 0) {
    // Big-endian loads that stay inside the arrays (rest <= 4 past byte 16),
    // cut to the bytes that count.
    std::uint64_t x = 0, y = 0;
    if (i + 8 <= kMaxKeyLen) {
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      x = KeyWord(x);
      y = KeyWord(y);
    } else {
      unsigned char x8[8] = {}, y8[8] = {};
      std::memcpy(x8, a + i, 4);
      std::memcpy(y8, b + i, 4);
      std::memcpy(&x, x8, 8);
      std::memcpy(&y, y8, 8);
      x = KeyWord(x);
      y = KeyWord(y);
    }
    const std::uint64_t keep = ~std::uint64_t{0} << (8 * (8 - rest));
    x &= keep;
    y &= keep;
    if (x != y) return x < y ? -1 : 1;
  }
  return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

// Key order of an item against a key (and, with duplicates, a record number).
inline int CompareItem(const unsigned char (&key)[kMaxKeyLen], int keyLength, std::int32_t record,
                       bool useRecord, const PageItem& item) {
  const int c = CompareKeyArrays(key, keyLength, item.Key, item.KeyLength);
  if (c != 0 || !useRecord) return c;
  return record < item.DataRecord ? -1 : (record > item.DataRecord ? 1 : 0);
}
inline std::string ItemKey(const PageItem& item) {
  return std::string(reinterpret_cast<const char*>(item.Key), item.KeyLength);
}

}  // namespace keyed
