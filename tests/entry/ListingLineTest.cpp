// Listing columns, on their own.
#include <gtest/gtest.h>

#include "entry/Listing.h"
#include "entry/Record.h"

namespace {

// Lays out two adjacent fields of one record as a listing line and compares the result character
// for character, trailing blanks included.
TEST(ListingLineTest, ListingColumnsPadToTheirWidthWithAtLeastOneBlank) {
  entry::RecordBuffer record{};
  const entry::FieldRef first{.Name = "A", .Label = "A: ", .Offset = 4, .MaxLength = 10};
  const entry::FieldRef second{.Name = "B", .Label = "B: ", .Offset = 15, .MaxLength = 10};
  struct Case {
    const char* a;
    const char* b;
    const char* line;
  };
  // A 7-character text in the 6-wide column is not cut: it gets one blank and pushes the next
  // column right, giving 12 characters instead of 9.
  for (const Case& c : {Case{"ABCDE", "X", "ABCDE X  "}, Case{"ABCDEF", "X", "ABCDEF X  "},
                        Case{"", "", "         "}, Case{"ABCDEFG", "XYZ", "ABCDEFG XYZ "}}) {
    entry::SetFieldText(record, first, c.a);
    entry::SetFieldText(record, second, c.b);
    EXPECT_EQ(entry::ListingLine(record, {{first, 6}, {second, 3}}), c.line);
  }
}

}  // namespace
