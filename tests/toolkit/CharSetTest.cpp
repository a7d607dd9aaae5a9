/*
 * Checks that CharRange includes both of its ends and CharsOf holds exactly the listed codes: 32
 * to 126 gives 126 - 32 + 1 = 95 members, while a reversed range is empty.
 */
#include <gtest/gtest.h>

#include "toolkit/CharSet.h"

namespace toolkit::test {
namespace {

TEST(CharSet, RangesAndLists) {
  EXPECT_EQ(CharRange(32, 126).count(), 95u);
  EXPECT_EQ(CharRange(0, 255).count(), 256u);
  EXPECT_EQ(CharRange(200, 100).count(), 0u);
  const CharSet digits = CharRange('0', '9');
  EXPECT_TRUE(digits.test('0'));
  EXPECT_TRUE(digits.test('9'));
  EXPECT_FALSE(digits.test('/'));
  EXPECT_FALSE(digits.test(':'));
  const CharSet keys = CharsOf({13, 188, 255});
  EXPECT_EQ(keys.count(), 3u);
  EXPECT_TRUE(keys.test(188));
  EXPECT_TRUE(keys.test(255));
}

}  // namespace
}  // namespace toolkit::test
