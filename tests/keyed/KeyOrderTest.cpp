// The word-at-a-time key order agrees with the byte order of the file format
// (unsigned bytes over the shorter length, then the shorter key first) for
// every length and every place of the first difference, whatever lies beyond
// the keys' lengths; so does its form for keys held in strings, and the sort
// of index entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "keyed/KeyedFormat.h"
#include "keyed/Verify.h"

namespace keyed_test {
namespace {

namespace format = keyed::format;

int Sign(int c) { return (c > 0) - (c < 0); }

// The byte order, written out independently of the kit.
int ByteOrder(const unsigned char* a, int aLength, const unsigned char* b, int bLength) {
  if (std::lexicographical_compare(a, a + aLength, b, b + bLength)) return -1;
  if (std::lexicographical_compare(b, b + bLength, a, a + aLength)) return 1;
  return 0;
}

TEST(KeyOrderTest, WordOrderAgreesWithByteOrder) {
  std::mt19937 random(5);
  unsigned char a[format::kKeyReadBytes], b[format::kKeyReadBytes];
  for (int aLength = 0; aLength <= format::kMaxKeyLength; ++aLength) {
    for (int bLength = 0; bLength <= format::kMaxKeyLength; ++bLength) {
      for (int differAt = 0; differAt <= format::kMaxKeyLength; ++differAt) {
        for (int trial = 0; trial < 4; ++trial) {
          for (auto& byte : a) byte = static_cast<unsigned char>(random());
          std::copy(a, a + format::kKeyReadBytes, b);
          // Bytes from differAt on differ, high ones (0x80 up) and the bytes
          // beyond the lengths included.
          for (int i = differAt; i < format::kKeyReadBytes; ++i) b[i] = static_cast<unsigned char>(random());
          const int expected = ByteOrder(a, aLength, b, bLength);
          ASSERT_EQ(Sign(format::CompareKeys(a, aLength, b, bLength)), expected)
              << aLength << " " << bLength << " " << differAt;
          ASSERT_EQ(Sign(format::CompareKeys(b, bLength, a, aLength)), -expected);
        }
      }
    }
  }
}

// A page search decides on the keys' prefixes alone whenever they differ,
// so a difference of prefixes must always be the keys' own order: keys that
// hold 0 bytes, or differ only past the eighth byte or past a length,
// included.
TEST(KeyOrderTest, DifferingPrefixesAgreeWithByteOrder) {
  std::mt19937 random(9);
  unsigned char a[format::kKeyReadBytes], b[format::kKeyReadBytes];
  int decided = 0;
  for (int aLength = 0; aLength <= format::kMaxKeyLength; ++aLength) {
    for (int bLength = 0; bLength <= format::kMaxKeyLength; ++bLength) {
      for (int differAt = 0; differAt <= format::kMaxKeyLength; ++differAt) {
        for (int trial = 0; trial < 4; ++trial) {
          // Bytes from a small alphabet with 0 in it, so that keys often
          // agree on their first bytes and 0 bytes meet the zeros past a
          // length.
          for (auto& byte : a) byte = static_cast<unsigned char>(random() % 3);
          std::copy(a, a + format::kKeyReadBytes, b);
          for (int i = differAt; i < format::kKeyReadBytes; ++i) b[i] = static_cast<unsigned char>(random() % 3);
          const std::uint64_t pa = format::KeyPrefix(a, aLength), pb = format::KeyPrefix(b, bLength);
          if (pa == pb) continue;
          ++decided;
          ASSERT_EQ(pa < pb ? -1 : 1, ByteOrder(a, aLength, b, bLength))
              << aLength << " " << bLength << " " << differAt;
        }
      }
    }
  }
  EXPECT_GT(decided, 10000);
}

TEST(KeyOrderTest, PrefixIgnoresBytesPastTheLength) {
  const unsigned char key[format::kKeyReadBytes] = {'A', 'B', 'C', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const unsigned char shorter[format::kKeyReadBytes] = {'A', 'B', 'C'};
  EXPECT_EQ(format::KeyPrefix(key, 3), format::KeyPrefix(shorter, 3));
  EXPECT_EQ(format::KeyPrefix(key, 0), 0u);
  EXPECT_LT(format::KeyPrefix(key, 3), format::KeyPrefix(key, 4));
}

TEST(KeyOrderTest, TextOrderAgreesWithByteOrderAtAnyLength) {
  std::mt19937 random(7);
  // Past one piece of kKeyReadBytes too, for keys of any length.
  constexpr int kLongest = 2 * format::kKeyReadBytes + 3;
  for (int aLength = 0; aLength <= kLongest; ++aLength) {
    for (int bLength = 0; bLength <= kLongest; ++bLength) {
      for (int differAt : {0, 7, 8, 23, 24, 25, kLongest}) {
        std::string a(static_cast<std::size_t>(aLength), '\0'), b;
        for (char& c : a) c = static_cast<char>(random());
        b = a.substr(0, static_cast<std::size_t>(std::min(differAt, aLength)));
        while (static_cast<int>(b.size()) < bLength) b += static_cast<char>(random() | 0x80);
        b.resize(static_cast<std::size_t>(bLength));
        const auto* x = reinterpret_cast<const unsigned char*>(a.data());
        const auto* y = reinterpret_cast<const unsigned char*>(b.data());
        const int expected = ByteOrder(x, aLength, y, bLength);
        ASSERT_EQ(Sign(format::CompareKeyText(a, b)), expected) << aLength << " " << bLength << " " << differAt;
        ASSERT_EQ(Sign(format::CompareKeyText(b, a)), -expected);
      }
    }
  }
}

TEST(KeyOrderTest, SortedEntriesFollowByteOrderThenRecord) {
  std::mt19937 random(11);
  // Few byte values, zero and the highest among them, and long shared
  // beginnings: keys equal in their first 16 bytes, keys that end where
  // another goes on with a zero byte, equal keys for several records; keys
  // longer than an index holds and record numbers below 1 as a damaged
  // index file may give them.
  const unsigned char bytes[] = {0x00, 0x01, 'A', 'a', 0x80, 0xFF};
  const std::string stem = "DEPARTMENT-STEM-";  // 16 bytes
  std::vector<keyed::IndexEntry> entries;
  for (int i = 0; i < 3000; ++i) {
    std::string key = random() % 2 ? stem.substr(0, random() % 17) : "";
    const std::size_t length = random() % (format::kMaxKeyLength + 5);
    while (key.size() < length) key += static_cast<char>(bytes[random() % sizeof bytes]);
    key.resize(length);
    entries.push_back({key, static_cast<std::int32_t>(random() % 9) - 3});
  }
  std::vector<keyed::IndexEntry> expected = entries;
  std::sort(expected.begin(), expected.end(), [](const keyed::IndexEntry& a, const keyed::IndexEntry& b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a.Key.data());
    const auto* y = reinterpret_cast<const unsigned char*>(b.Key.data());
    const int c = ByteOrder(x, static_cast<int>(a.Key.size()), y, static_cast<int>(b.Key.size()));
    return c != 0 ? c < 0 : a.Record < b.Record;
  });
  keyed::SortEntries(&entries);
  EXPECT_EQ(entries, expected);
}

}  // namespace
}  // namespace keyed_test
