// An index page in memory: the page record in its on-disk layout for its own
// key length (items of L + 9 bytes), so that a page is read into and written
// from its slot without conversion. ItemCount and LeftChild are kept apart
// as numbers and put back into the image when the page is written. Beside
// the image, each item's key prefix (format::KeyPrefix) in an array of its
// own: a search of the page reads a few cache lines of it rather than one
// item's line at each step, and mostly compares one number.
#pragma once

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

// Why a page image is unusable; kSound when it can be used.
enum class PageFault {
  kSound,
  kItemCount,      // ItemCount above format::kPageItems
  kKeyLength,      // a key length byte above the index's key length
  kMixedChildren,  // a leaf with a child link, or an internal page with a 0 link
  kKeyOrder,       // items not in ascending order
};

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
  std::int32_t DataRecord(int i) const {
    return format::DecodeFixed32(ItemBytes(i) + format::kItemDataRecordAt);
  }
  std::int32_t RightChild(int i) const {
    return format::DecodeFixed32(ItemBytes(i) + format::kItemRightChildAt);
  }
  void SetRightChild(int i, std::int32_t page) {
    format::EncodeFixed32(ItemBytes(i) + format::kItemRightChildAt, page);
  }
  int KeyLengthOf(int i) const { return ItemBytes(i)[format::kItemKeyLengthAt]; }
  // Readable for format::kKeyReadBytes bytes.
  const unsigned char* KeyOf(int i) const { return ItemBytes(i) + format::kItemKeyAt; }
  std::uint64_t PrefixOf(int i) const { return prefixes_[i]; }
  PageItem Item(int i) const;
  void SetItem(int i, const PageItem& item);

  // Child k: 0 is LeftChild, k >= 1 the RightChild of item k (1-based).
  std::int32_t Child(int k) const { return k == 0 ? LeftChild : RightChild(k - 1); }
  // One item more than a page holds fits: an insertion overflows there
  // before the page is split.
  void InsertItem(int position, const PageItem& item);  // position 0-based
  void RemoveItem(int position);
  // Appends `count` items of `from` starting at its item `first`.
  void AppendItems(const Page& from, int first, int count);

  // The page record image: the first format::PageRecordSize(KeyLength()) bytes.
  const unsigned char* Image() const { return bytes_; }
  // Puts ItemCount and LeftChild into the image and zeros every meaningless
  // byte (slots beyond ItemCount, key bytes beyond a key's length).
  const unsigned char* SealedImage();

 private:
  friend PageFault DecodePage(const unsigned char* image, int keyLength, Page* page);
  int ItemStart(int i) const { return format::kPageHeaderBytes + i * itemBytes_; }
  void SetPrefix(int i) { prefixes_[i] = format::KeyPrefix(KeyOf(i), KeyLengthOf(i)); }
  // Items 0..ItemCount - 1 (the overflow item included); the rest 0.
  std::uint64_t prefixes_[format::kPageItems + 1] = {};
  int keyLength_ = kMaxKeyLen;
  int itemBytes_ = format::ItemBytes(kMaxKeyLen);
  // The largest page record, the overflow item, and room for the key reads
  // of the last item.
  unsigned char bytes_[format::kMaxPageRecordSize + format::ItemBytes(kMaxKeyLen) + format::kKeyReadBytes] = {};
};

const char* PageFaultText(PageFault fault);

// Takes the page record image of `keyLength` (bytes of
// format::PageRecordSize(keyLength)) into the page. The checks keep a damaged page
// from driving reads or writes out of bounds.
PageFault DecodePage(const unsigned char* image, int keyLength, Page* page);

// Key order of item i of a page against a key readable for
// format::kKeyReadBytes bytes (and, with duplicates, a record number).
inline int CompareItem(const unsigned char* key, int keyLength, std::int32_t record, bool useRecord,
                       const Page& page, int i) {
  const int c = format::CompareKeys(key, keyLength, page.KeyOf(i), page.KeyLengthOf(i));
  if (c != 0 || !useRecord) return c;
  const std::int32_t other = page.DataRecord(i);
  return record < other ? -1 : (record > other ? 1 : 0);
}

}  // namespace keyed
