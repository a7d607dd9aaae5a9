/*
 * Describes the two databases as constant layouts and derives index keys and stored marks from
 * them. Code that takes a DatabaseLayout serves either database, the differences being data in the
 * layout. Keys of records and of search text go through AssignKeyOfText, so a typed word is cut
 * and upper-cased just as the filed key was.
 */
#include "records/DatabaseLayout.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "records/AddChecks.h"
#include "records/Category.h"
#include "records/HardwareRecord.h"
#include "records/SoftwareRecord.h"
#include "records/UpperCase.h"

namespace records {

namespace {

// The values are matched to the members of DatabaseLayout by position, so a member added or moved
// there must be added or moved here and in MakeHardwareLayout. The three indexes must stay in the
// order code, department, ASDP number, because CodeIndex, NameIndex and AsdpIndex pick them by
// place.
DatabaseLayout MakeSoftwareLayout() {
  const auto field = [](std::size_t offset) { return FieldAt(kSoftwareFields, offset); };
  return DatabaseLayout{
      "software database",
      "software",
      "qelS.DAT",
      "qelS.LCK",
      "qelS.LOG",
      kSoftwareRecordSize,
      kSoftwareFields,
      field(offsetof(SoftwareRecord, RecordMark)),
      "S ",
      {{
          {"qelS.IXC", 20, false, KeyDerivation::kAsStored, field(offsetof(SoftwareRecord, DeptSerNum))},
          {"qelS.IXN", 20, true, KeyDerivation::kUpperCased, field(offsetof(SoftwareRecord, Dept))},
          {"qelS.ixA", 15, true, KeyDerivation::kUpperCased, field(offsetof(SoftwareRecord, AsdpNumber))},
      }},
      field(offsetof(SoftwareRecord, SoftwareTitle)),
      true,
      SoftwareAddChecks(),
      "QEL SOFTWARE LISTING",
      "QEL SOFTWARE PROGRAM",
  };
}

DatabaseLayout MakeHardwareLayout() {
  const auto field = [](std::size_t offset) { return FieldAt(kHardwareFields, offset); };
  return DatabaseLayout{
      "hardware database",
      "hardware",
      "qel.DAT",
      "qel.LCK",
      "qel.LOG",
      kHardwareRecordSize,
      kHardwareFields,
      field(offsetof(HardwareRecord, RecordMark)),
      "H ",
      {{
          {"qel.IXC", 20, false, KeyDerivation::kAsStored,
           field(offsetof(HardwareRecord, PlantPropertyNumber))},
          {"qel.IXN", 20, true, KeyDerivation::kUpperCased, field(offsetof(HardwareRecord, Dept))},
          {"qel.ixA", 15, true, KeyDerivation::kUpperCased, field(offsetof(HardwareRecord, AsdpNumber))},
      }},
      field(offsetof(HardwareRecord, Item)),
      false,
      HardwareAddChecks(),
      "QEL HARDWARE LISTING",
      "QEL HARDWARE PROGRAM",
  };
}

}  // namespace

void DatabaseLayout::DeriveOnWrite(std::uint8_t* record) const {
  SetFieldText(record, MarkField, Mark);
  // TranslateCategory treats the bytes as a software record, so it must not run on a hardware
  // record, whose layout differs.
  if (HasCategories) TranslateCategory(record);
}

const DatabaseLayout& SoftwareLayout() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const DatabaseLayout layout = MakeSoftwareLayout();
  return layout;
}

const DatabaseLayout& HardwareLayout() {
  static const DatabaseLayout layout = MakeHardwareLayout();
  return layout;
}

namespace {

// Both limits apply to an upper-cased key and the smaller wins: an 18-character department gives a
// 15-character key although its index allows 20. A key stored as it is gets cut only by KeyLength.
// The cut comes first, so only characters that stay in the key are upper-cased.
void AssignKeyOfText(const IndexLayout& index, std::string_view text, std::string& key) {
  const bool upperCased = index.Derivation == KeyDerivation::kUpperCased;
  std::size_t length = text.size();
  if (upperCased) length = std::min<std::size_t>(length, kUpperCasedKeyCharacters);
  length = std::min<std::size_t>(length, index.KeyLength);
  key.assign(text.data(), length);
  if (upperCased) UpperCaseInPlace(key.data(), key.size());
}

}  // namespace

std::string KeyOfText(const IndexLayout& index, std::string_view text) {
  std::string key;
  AssignKeyOfText(index, text, key);
  return key;
}

std::string KeyOfRecord(const IndexLayout& index, const std::uint8_t* record) {
  return KeyOfText(index, FieldText(record, index.KeyField));
}

// Goes to AssignKeyOfText directly, not through KeyOfRecord, which would make a new string for
// each record.
void AssignKeyOfRecord(const IndexLayout& index, const std::uint8_t* record, std::string& key) {
  AssignKeyOfText(index, FieldText(record, index.KeyField), key);
}

}  // namespace records
