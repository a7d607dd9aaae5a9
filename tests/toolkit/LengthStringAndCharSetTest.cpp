/*
 * Checks the byte layout of LengthString, which is one length byte followed by N characters with
 * no terminator, and how assign and str keep within N. The CharSet test covers ranges with both
 * ends included and lists of single codes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolkit/CharSet.h"
#include "toolkit/LengthString.h"

namespace toolkit::test {
namespace {

TEST(LengthString, StoredInNPlusOneBytes) {
  EXPECT_EQ(sizeof(LengthString<20>), 21u);
  EXPECT_EQ(sizeof(LengthString<255>), 256u);
}

TEST(LengthString, AssignCutsToNAndKeepsTheBytesAfter) {
  LengthString<5> s;
  // Filling everything with z first shows which bytes assign leaves alone: AB takes chars[0] and
  // chars[1], and chars[2] keeps its z.
  std::memset(&s, 'z', sizeof s);
  s.assign("AB");
  EXPECT_EQ(s.length, 2);
  EXPECT_EQ(s.str(), "AB");
  EXPECT_EQ(s.chars[2], 'z');
  s.assign("ABCDEFGH");
  EXPECT_EQ(s.str(), "ABCDE");
  s.assign("");
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.str(), "");
}

TEST(LengthString, LengthByteAboveNIsTakenAsN) {
  LengthString<4> s;
  std::memcpy(s.chars, "WXYZ", 4);
  // The length byte can say more than the 4 characters there are; str reads 250 as 4 and stays
  // inside the object.
  s.length = 250;
  EXPECT_EQ(s.str(), "WXYZ");
}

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
