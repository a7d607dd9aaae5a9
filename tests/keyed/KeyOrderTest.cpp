// The word-at-a-time key order of in-page keys agrees with the byte order
// of the file format for every length and every place of the first
// difference, whatever lies beyond the keys' lengths.
#include <gtest/gtest.h>

#include <random>

#include "keyed/KeyedFormat.h"
#include "keyed/Page.h"

namespace keyed_test {
namespace {

int Sign(int c) { return (c > 0) - (c < 0); }

TEST(KeyOrderTest, ArrayOrderAgreesWithByteOrder) {
  std::mt19937 random(5);
  unsigned char a[keyed::kMaxKeyLen], b[keyed::kMaxKeyLen];
  for (int aLength = 0; aLength <= keyed::kMaxKeyLen; ++aLength) {
    for (int bLength = 0; bLength <= keyed::kMaxKeyLen; ++bLength) {
      for (int differAt = 0; differAt <= keyed::kMaxKeyLen; ++differAt) {
        for (int trial = 0; trial < 4; ++trial) {
          for (auto& byte : a) byte = static_cast<unsigned char>(random());
          std::copy(a, a + keyed::kMaxKeyLen, b);
          // Bytes from differAt on differ, high ones (0x80 up) included.
          for (int i = differAt; i < keyed::kMaxKeyLen; ++i) b[i] = static_cast<unsigned char>(random());
          const int expected = keyed::format::CompareKeys(a, aLength, b, bLength);
          ASSERT_EQ(Sign(keyed::CompareKeyArrays(a, aLength, b, bLength)), Sign(expected))
              << aLength << " " << bLength << " " << differAt;
          ASSERT_EQ(Sign(keyed::CompareKeyArrays(b, bLength, a, aLength)), -Sign(expected));
        }
      }
    }
  }
}

}  // namespace
}  // namespace keyed_test
