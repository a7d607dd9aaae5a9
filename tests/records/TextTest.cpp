// The length-prefixed field reader and the upper-casing every program uses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/Field.h"
#include "records/LengthString.h"
#include "records/UpperCase.h"

namespace records {
namespace {

// One length byte and N characters, with no padding between or after.
TEST(LengthString, StoredInNPlusOneBytes) {
  EXPECT_EQ(sizeof(LengthString<20>), 21u);
  EXPECT_EQ(sizeof(LengthString<255>), 256u);
}

TEST(LengthString, AssignCutsToNAndKeepsTheBytesAfter) {
  LengthString<5> s;
  // The filler shows which bytes `assign` touches: after "AB" the third character is still z, so
  // neither a terminator nor padding is written.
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
  // A length of 250 in a string of 4 must not make the readers run past `chars`.
  s.length = 250;
  EXPECT_EQ(s.str(), "WXYZ");
  EXPECT_EQ(s.view().size(), 4u);
}

TEST(FieldText, ShortenedFieldKeepsOnlyItsNewText) {
  std::uint8_t record[32] = {};
  // The length byte is at offset 4 and the text at 5 to 14, which makes 15 the first byte outside
  // the field.
  const Field field{.Name = "F", .Label = "F: ", .Offset = 4, .MaxLength = 10};
  SetFieldText(record, field, "LONGTEXT");
  SetFieldText(record, field, "AB");
  EXPECT_EQ(FieldText(record, field), "AB");
  // Offset 7 holds the third character, still the N of LONGTEXT.
  EXPECT_EQ(record[4 + 1 + 2], 'N');  // left-over bytes stay, as after editing
  SetFieldText(record, field, "ABCDEFGHIJKLMN");
  EXPECT_EQ(FieldText(record, field), "ABCDEFGHIJ");
  EXPECT_EQ(record[15], 0) << "nothing written past the field";
  record[4] = 200;                    // a damaged length byte
  EXPECT_EQ(FieldText(record, field).size(), 10u);
}

TEST(UpperCase, OnlyLettersAToZChange) {
  struct Case {
    std::string in, out;
  };
  // The last case gives its length, 4, so that the zero byte inside does not end the string early.
  const Case cases[] = {
      {"", ""},
      {"abc xyz", "ABC XYZ"},
      {"MiXeD 123", "MIXED 123"},
      {"`{@[", "`{@["},  // the neighbours of the letter ranges
      {std::string("a\0b\xE4", 4), std::string("A\0B\xE4", 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(UpperCase(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace records
