// The on-disk layout of the keyed files, shared by every program that reads
// or writes them, and the only place where integers are encoded.
//
// A keyed file is a sequence of records of one size (RecordSize). Record n
// occupies bytes n * RecordSize .. (n + 1) * RecordSize - 1; the file length
// is always a whole number of records and the record count is not stored.
// All integers are little-endian two's complement.
//
// Record 0, the header (data files and index files alike):
//
//   OFFSET  SIZE  TYPE      FIELD       MEANING
//      0      4   int32     FreeHead    most recently deleted record, -1 if none
//      4      4   int32     FreeCount   records in the free chain
//      8      4   int32     RootPage    index: root page, 0 when empty; data: 0
//     12      2   int16     RecordSize  record size the file was created with
//     14    rest  zero
//
// A deleted record (either kind of file) holds the previous FreeHead in its
// bytes 0..3 (never 0: record numbers start at 1 and the chain ends at -1);
// the rest of it has no meaning.
//
// Index page, records 1 and up of an index file with key length L (1..20);
// page record size 5 + 64 * (L + 9) = 64 * L + 581 (PageRecordSize):
//
//   OFFSET               SIZE  TYPE    FIELD
//      0                   1   uint8   ItemCount (0..64)
//      1                   4   int32   LeftChild (0 in a leaf)
//   item i = 1..64, at b = 5 + (i - 1) * (L + 9):
//      b                   4   int32   DataRecord of item i
//      b + 4               4   int32   RightChild of item i (0 in a leaf)
//      b + 8               1   uint8   key length of item i (0..L)
//      b + 9               L   chars   key; bytes beyond its length: no meaning
//
// Slots beyond ItemCount have no meaning either. Readers never depend on the
// meaningless bytes; this kit writes zeros into them.
//
// Fill rule: after every completed operation each page other than the root
// holds kMinPageItems (32) to kPageItems (64) items; all leaves lie at one
// depth.
//
// Key order: unsigned byte by byte over the shorter length, then the shorter
// key first; with duplicates, equal keys by ascending DataRecord.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace keyed::format {

constexpr int kHeaderBytes = 14;

constexpr int kMaxKeyLength = 20;
constexpr int kPageItems = 64;
constexpr int kMinPageItems = kPageItems / 2;

// Page fields, from the page's start.
constexpr int kPageItemCountAt = 0;
constexpr int kPageLeftChildAt = 1;
constexpr int kPageHeaderBytes = 5;

// Item fields, from the item's start.
constexpr int kItemDataRecordAt = 0;
constexpr int kItemRightChildAt = 4;
constexpr int kItemKeyLengthAt = 8;
constexpr int kItemKeyAt = 9;

constexpr int ItemBytes(int keyLength) { return kItemKeyAt + keyLength; }
constexpr int ItemOffset(int item, int keyLength) {  // item 1..64
  return kPageHeaderBytes + (item - 1) * ItemBytes(keyLength);
}
constexpr int PageRecordSize(int keyLength) { return kPageHeaderBytes + kPageItems * ItemBytes(keyLength); }
constexpr int kMaxPageRecordSize = PageRecordSize(kMaxKeyLength);

// The page record size as the format has always stated it.
constexpr bool PageSizeIsTheStatedOne() {
  for (int length = 0; length <= kMaxKeyLength; ++length) {
    if (PageRecordSize(length) != 64 * length + 581) return false;
  }
  return true;
}
static_assert(PageSizeIsTheStatedOne());
static_assert(kMaxPageRecordSize == 1861);

inline void EncodeFixed32(unsigned char* dst, std::int32_t value) {
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                  static_cast<unsigned char>(v >> 16),
                                  static_cast<unsigned char>(v >> 24)};
  std::memcpy(dst, bytes, 4);
}

inline std::int32_t DecodeFixed32(const unsigned char* src) {
  unsigned char b[4];
  std::memcpy(b, src, 4);
  const std::uint32_t v = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) |
                          (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
  return static_cast<std::int32_t>(v);
}

inline void EncodeFixed16(unsigned char* dst, std::int16_t value) {
  const std::uint16_t v = static_cast<std::uint16_t>(value);
  const unsigned char bytes[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  std::memcpy(dst, bytes, 2);
}

inline std::int16_t DecodeFixed16(const unsigned char* src) {
  unsigned char b[2];
  std::memcpy(b, src, 2);
  return static_cast<std::int16_t>(std::uint16_t(b[0] | (b[1] << 8)));
}

struct Header {
  std::int32_t FreeHead = -1;
  std::int32_t FreeCount = 0;
  std::int32_t RootPage = 0;
  std::int16_t RecordSize = 0;
};

// Writes the 14 header bytes; the caller zero-fills the rest of the record.
inline void EncodeHeader(unsigned char* dst, const Header& h) {
  EncodeFixed32(dst, h.FreeHead);
  EncodeFixed32(dst + 4, h.FreeCount);
  EncodeFixed32(dst + 8, h.RootPage);
  EncodeFixed16(dst + 12, h.RecordSize);
}

inline Header DecodeHeader(const unsigned char* src) {
  Header h;
  h.FreeHead = DecodeFixed32(src);
  h.FreeCount = DecodeFixed32(src + 4);
  h.RootPage = DecodeFixed32(src + 8);
  h.RecordSize = DecodeFixed16(src + 12);
  return h;
}

// Bytes a key comparison may read from a key's start: keys are compared
// eight bytes at a time, so each key handed to CompareKeys must be readable
// this far (what lies beyond its length does not matter).
constexpr int kKeyReadBytes = (kMaxKeyLength + 7) / 8 * 8;

// Eight key bytes as one number in key order.
inline std::uint64_t KeyWord(std::uint64_t loaded) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(loaded);
  return loaded;
}

// A key's first eight bytes (it readable for kKeyReadBytes), zeros past
// its length, as one number in key order. Two keys whose prefixes differ
// compare as their prefixes do: a byte past the shorter key's length is 0
// in its prefix, and no lesser than 0 in the other's. Equal prefixes
// settle nothing (a key may hold 0 bytes itself).
inline std::uint64_t KeyPrefix(const unsigned char* key, int length) {
  std::uint64_t x;
  std::memcpy(&x, key, 8);
  x = KeyWord(x);
  if (length >= 8) return x;
  return length <= 0 ? 0 : x & (~std::uint64_t{0} << (8 * (8 - length)));
}

// Three-way comparison of two keys (at most kMaxKeyLength bytes each) in
// key order, eight bytes at a time: the first differing byte decides.
inline int CompareKeys(const unsigned char* a, int aLength, const unsigned char* b, int bLength) {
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

// CompareKeys for keys held without room to read beyond them (strings of
// any length), a piece of kKeyReadBytes bytes at a time.
inline int CompareKeyText(std::string_view a, std::string_view b) {
  constexpr std::size_t kPiece = kKeyReadBytes;
  for (std::size_t at = 0;; at += kPiece) {
    const std::size_t an = a.size() - at < kPiece ? a.size() - at : kPiece;
    const std::size_t bn = b.size() - at < kPiece ? b.size() - at : kPiece;
    unsigned char x[kPiece] = {}, y[kPiece] = {};
    if (an > 0) std::memcpy(x, a.data() + at, an);
    if (bn > 0) std::memcpy(y, b.data() + at, bn);
    const int c = CompareKeys(x, static_cast<int>(an), y, static_cast<int>(bn));
    if (c != 0 || an < kPiece || bn < kPiece) return c;
  }
}

}  // namespace keyed::format
