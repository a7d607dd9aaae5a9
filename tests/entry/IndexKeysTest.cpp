// Key derivation and listing columns, on their own.
#include <gtest/gtest.h>

#include "entry/IndexKeys.h"
#include "entry/Listing.h"
#include "entry/Record.h"

namespace {

// Checks key folding, listing layout and field reads directly on strings and a zeroed record, with
// no database files or screen involved.
TEST(IndexKeysTest, UpperKeysTakeTheFirst15CharactersUpperCased) {
  struct Case {
    const char* text;
    const char* key;
  };
  // Letters a to z are raised while braces, tilde and the byte E1 come back unchanged, and 17
  // characters are cut to 15.
  for (const Case& c : {Case{"acct", "ACCT"}, Case{"x-17a", "X-17A"}, Case{"", ""},
                        Case{"abcdefghijklmnopq", "ABCDEFGHIJKLMNO"}, Case{"a{b}~z", "A{B}~Z"},
                        Case{"\xE1x", "\xE1X"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(entry::UpperKey20(c.text), c.key);
    EXPECT_EQ(entry::UpperKey15(c.text), c.key);
  }
}

TEST(IndexKeysTest, ListingColumnsPadToTheirWidthWithAtLeastOneBlank) {
  entry::RecordBuffer record{};
  // A field is a length byte plus its text, so the first fills bytes 4 to 14 and the second starts
  // right after it at 15.
  const entry::FieldRef first{4, 10}, second{15, 10};
  struct Case {
    const char* a;
    const char* b;
    const char* line;
  };
  for (const Case& c : {Case{"ABCDE", "X", "ABCDE X  "}, Case{"ABCDEF", "X", "ABCDEF X  "},
                        Case{"", "", "         "}, Case{"ABCDEFG", "XYZ", "ABCDEFG XYZ "}}) {
    entry::SetFieldText(record, first, c.a);
    entry::SetFieldText(record, second, c.b);
    EXPECT_EQ(entry::ListingLine(record, {{first, 6}, {second, 3}}), c.line);
  }
}

TEST(IndexKeysTest, ShortenedFieldKeepsOnlyItsNewText) {
  entry::RecordBuffer record{};
  const entry::FieldRef field{4, 10};
  entry::SetFieldText(record, field, "LONGTEXT");
  entry::SetFieldText(record, field, "AB");
  EXPECT_EQ(entry::FieldText(record, field), "AB");
  EXPECT_EQ(record[4 + 1 + 2], 'N');  // left-over bytes stay, as after editing
  record[4] = 200;                    // a damaged length byte
  // The 200 is capped at the field's 10, so the read stays inside the field.
  EXPECT_EQ(entry::FieldText(record, field).size(), 10u);
}

}  // namespace
