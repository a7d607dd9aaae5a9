/*
 * Describes two databases as constant tables and turns a record's bytes into an index key from
 * them. Each table takes its field offsets and sizes from the record struct itself, so a changed
 * struct moves them along. DeriveKey needs only one index's row and the raw record.
 */
#include "repair/DatabaseLayout.h"

#include <algorithm>
#include <cstddef>

#include "hardware_db/HardwareRecord.h"
#include "software_db/SoftwareRecord.h"

namespace repair {

namespace {

// The first byte of a field holds its length, so a 21-byte field has room for 20 characters.
template <typename Record, typename Field>
constexpr int FieldMaxOf(Field Record::*) {
  return static_cast<int>(sizeof(Field)) - 1;
}

DatabaseLayout MakeSoftwareLayout() {
  using software::SoftwareRecord;
  return DatabaseLayout{
      "software database",
      "qelS.DAT",
      "qelS.LCK",
      software::kSoftwareRecordSize,
      {{
          {"qelS.IXC", 20, false, KeyDerivation::kAsStored,
           offsetof(SoftwareRecord, DeptSerNum), FieldMaxOf(&SoftwareRecord::DeptSerNum)},
          {"qelS.IXN", 20, true, KeyDerivation::kUpperKey20,
           offsetof(SoftwareRecord, Dept), FieldMaxOf(&SoftwareRecord::Dept)},
          {"qelS.ixA", 15, true, KeyDerivation::kUpperKey15,
           offsetof(SoftwareRecord, AsdpNumber), FieldMaxOf(&SoftwareRecord::AsdpNumber)},
      }},
  };
}

DatabaseLayout MakeHardwareLayout() {
  using hardware::HardwareRecord;
  return DatabaseLayout{
      "hardware database",
      "qel.DAT",
      "qel.LCK",
      hardware::kHardwareRecordSize,
      {{
          {"qel.IXC", 20, false, KeyDerivation::kAsStored,
           offsetof(HardwareRecord, PlantPropertyNumber),
           FieldMaxOf(&HardwareRecord::PlantPropertyNumber)},
          {"qel.IXN", 20, true, KeyDerivation::kUpperKey20,
           offsetof(HardwareRecord, Dept), FieldMaxOf(&HardwareRecord::Dept)},
          {"qel.ixA", 15, true, KeyDerivation::kUpperKey15,
           offsetof(HardwareRecord, AsdpNumber), FieldMaxOf(&HardwareRecord::AsdpNumber)},
      }},
  };
}

// Characters past the 15th are dropped, not kept unchanged, so even an index with key length 20
// gets at most 15 here.
std::string UpperFirst15(std::string text) {
  if (text.size() > 15) text.resize(15);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

const DatabaseLayout& SoftwareLayout() {
  // Built on the first call and kept until the program ends, so callers may hold pointers into it.
  static const DatabaseLayout layout = MakeSoftwareLayout();
  return layout;
}

const DatabaseLayout& HardwareLayout() {
  static const DatabaseLayout layout = MakeHardwareLayout();
  return layout;
}

std::string DeriveKey(const IndexLayout& index, const unsigned char* record) {
  const unsigned char* field = record + index.FieldOffset;
  // The smaller value keeps the read inside the field: with FieldMax 30, a length byte of 200
  // gives 30 characters.
  int length = std::min<int>(field[0], index.FieldMax);
  std::string text(reinterpret_cast<const char*>(field + 1), length);
  if (index.Derivation != KeyDerivation::kAsStored) text = UpperFirst15(text);
  // Shortens only keys taken as stored, since upper-cased ones are already within 15.
  if (text.size() > index.KeyLength) text.resize(index.KeyLength);
  return text;
}

}  // namespace repair
