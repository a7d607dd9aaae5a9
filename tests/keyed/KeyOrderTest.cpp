// The word-at-a-time key order agrees with the byte order of the file format
// (unsigned bytes over the shorter length, then the shorter key first) for
// every length and every place of the first difference, whatever lies beyond
// the keys' lengths; so does its form for keys held in strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "keyed/KeyedFormat.h"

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

}  // namespace
}  // namespace keyed_test
