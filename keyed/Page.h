// An index page in memory: the page record in its on-disk layout for its own
// key length (items of L + 9 bytes), so that a page is read into and written
// from its slot without conversion. ItemCount and LeftChild are kept apart
// as numbers and put back into the image when the page is written.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "keyed/KeyedFormat.h"
#include "keyed/Keyed.h"

namespace keyed {

// One item taken out of a page, or to be put into one. Key bytes beyond
// KeyLength are zero.
struct PageItem {
  std::int32_t DataRecord = 0;
  std::int32_t RightChild = 0;
  std::uint8_t KeyLength = 0;
  unsigned char Key[kMaxKeyLen] = {};
};

// Bytes a key comparison may read past a key's start (keys are compared
// eight bytes at a time).
constexpr int kKeyReadBytes = (kMaxKeyLen + 7) / 8 * 8;

class Page {
 public:
  int ItemCount = 0;
  std::int32_t LeftChild = 0;

  // An empty page of an index with this key length, all bytes zero.
  void Reset(int keyLength);
  // The same without clearing the bytes: the image is about to be filled.
  void SetKeyLength(int keyLength) {
    keyLength_ = keyLength;
    itemBytes_ = format::ItemBytes(keyLength);
  }
  int KeyLength() const { return keyLength_; }
  bool IsLeaf() const { return LeftChild == 0; }

  // Items are 0-based here.
  const unsigned char* ItemBytes(int i) const { return bytes_ + ItemStart(i); }
  unsigned char* ItemBytes(int i) { return bytes_ + ItemStart(i); }
  std::int32_t DataRecord(int i) const { return format::DecodeFixed32(ItemBytes(i)); }
  std::int32_t RightChild(int i) const { return format::DecodeFixed32(ItemBytes(i) + 4); }
  void SetRightChild(int i, std::int32_t page) { format::EncodeFixed32(ItemBytes(i) + 4, page); }
  int KeyLengthOf(int i) const { return ItemBytes(i)[8]; }
  // Readable for kKeyReadBytes bytes.
  const unsigned char* KeyOf(int i) const { return ItemBytes(i) + format::kItemFixedBytes; }
  PageItem Item(int i) const;
  void SetItem(int i, const PageItem& item);

  // Child k: 0 is LeftChild, k >= 1 the RightChild of item k (1-based).
  std::int32_t Child(int k) const { return k == 0 ? LeftChild : RightChild(k - 1); }
  void SetChild(int k, std::int32_t page) {
    if (k == 0) LeftChild = page; else SetRightChild(k - 1, page);
  }
  // One item more than a page holds fits: an insertion overflows there
  // before the page is split.
  void InsertItem(int position, const PageItem& item);  // position 0-based
  void RemoveItem(int position);
  // Appends `count` items of `from` starting at its item `first`.
  void AppendItems(const Page& from, int first, int count);

  // The page record image: the first PageRecordSize(KeyLength()) bytes.
  unsigned char* Image() { return bytes_; }
  // Puts ItemCount and LeftChild into the image and zeros every meaningless
  // byte (slots beyond ItemCount, key bytes beyond a key's length).
  const unsigned char* SealedImage();

 private:
  int ItemStart(int i) const { return format::kPageHeaderBytes + i * itemBytes_; }
  int keyLength_ = kMaxKeyLen;
  int itemBytes_ = format::ItemBytes(kMaxKeyLen);
  // The largest page record, the overflow item, and room for the key reads
  // of the last item.
  unsigned char bytes_[PageRecordSize(kMaxKeyLen) + format::ItemBytes(kMaxKeyLen) + kKeyReadBytes] = {};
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

// Takes the page record image of `keyLength` (bytes of
// PageRecordSize(keyLength)) into the page. The checks keep a damaged page
// from driving reads or writes out of bounds.
PageFault DecodePage(const unsigned char* image, int keyLength, Page* page);
// The page's record image, zeros in every meaningless byte.
void EncodePage(Page& page, unsigned char* image);

// Eight key bytes as one number in key order.
inline std::uint64_t KeyWord(std::uint64_t loaded) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(loaded);
  return loaded;
}

// Key order of two keys each readable for kKeyReadBytes bytes, eight bytes
// at a time: the first differing byte decides, as in format::CompareKeys.
inline int CompareKeyBytes(const unsigned char* a, int aLength, const unsigned char* b, int bLength) {
  const int n = aLength < bLength ? aLength : bLength;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return KeyWord(x) < KeyWord(y) ? -1 : 1;
  }
  if (const int rest = n - i; rest > 0) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    const std::uint64_t keep = ~std::uint64_t{0} << (8 * (8 - rest));
    x = KeyWord(x) & keep;
    y = KeyWord(y) & keep;
    if (x != y) return x < y ? -1 : 1;
  }
  return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

// Key order of two keys held in arrays of kMaxKeyLen bytes.
inline int CompareKeyArrays(const unsigned char (&a)[kMaxKeyLen], int aLength,
                            const unsigned char (&b)[kMaxKeyLen], int bLength) {
  unsigned char x[kKeyReadBytes] = {}, y[kKeyReadBytes] = {};
  std::memcpy(x, a, kMaxKeyLen);
  std::memcpy(y, b, kMaxKeyLen);
  return CompareKeyBytes(x, aLength, y, bLength);
}

// Key order of item i of a page against a key readable for kKeyReadBytes
// bytes (and, with duplicates, a record number).
inline int CompareItem(const unsigned char* key, int keyLength, std::int32_t record, bool useRecord,
                       const Page& page, int i) {
  const int c = CompareKeyBytes(key, keyLength, page.KeyOf(i), page.KeyLengthOf(i));
  if (c != 0 || !useRecord) return c;
  const std::int32_t other = page.DataRecord(i);
  return record < other ? -1 : (record > other ? 1 : 0);
}

}  // namespace keyed
