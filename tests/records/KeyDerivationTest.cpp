// The key derivation on its own: each index of both databases over texts of
// every length that matters, in mixed case. What the programs, the recovery
// and the checker store is tested against the same expectations in
// tests/safety/KeyDerivationTableTest.cpp.
#include <gtest/gtest.h>

#include <string>

#include "records/DatabaseLayout.h"

namespace records {
namespace {

TEST(KeyOfText, UpperCasedKeysTakeTheFirst15CharactersUpperCased) {
  struct Case {
    const char* text;
    const char* key;
  };
  for (const DatabaseLayout* layout : {&SoftwareLayout(), &HardwareLayout()}) {
    for (const IndexLayout* index : {&layout->NameIndex(), &layout->AsdpIndex()}) {
      for (const Case& c : {Case{"acct", "ACCT"}, Case{"x-17a", "X-17A"}, Case{"", ""},
                            Case{"abcdefghijklmnopq", "ABCDEFGHIJKLMNO"},
                            Case{"a{b}~z", "A{B}~Z"}, Case{"\xE1x", "\xE1X"}}) {
        SCOPED_TRACE(index->FileName + " " + c.text);
        EXPECT_EQ(KeyOfText(*index, c.text), c.key);
      }
    }
  }
}

TEST(KeyOfText, CodeKeysAreTheTextAsStoredUpTo20Characters) {
  for (const DatabaseLayout* layout : {&SoftwareLayout(), &HardwareLayout()}) {
    const IndexLayout& code = layout->CodeIndex();
    EXPECT_EQ(KeyOfText(code, "ab12 Xy"), "ab12 Xy");
    EXPECT_EQ(KeyOfText(code, "abcdefghijklmnopqrstuvwxyz"), "abcdefghijklmnopqrst");
  }
}

TEST(KeyOfRecord, ReadsTheIndexFieldWithADamagedLengthTakenAsTheMaximum) {
  const DatabaseLayout& layout = SoftwareLayout();
  std::string record(static_cast<std::size_t>(layout.RecordSize), '\0');
  auto* bytes = reinterpret_cast<std::uint8_t*>(record.data());
  SetFieldText(bytes, layout.NameIndex().KeyField, "Shipping");
  EXPECT_EQ(KeyOfRecord(layout.NameIndex(), bytes), "SHIPPING");
  bytes[layout.AsdpIndex().KeyField.Offset] = 255;  // a damaged length byte
  EXPECT_EQ(KeyOfRecord(layout.AsdpIndex(), bytes).size(), 15u);
}

}  // namespace
}  // namespace records
