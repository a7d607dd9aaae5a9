// What the recovery code and qelcheck know about one database of this
// system: its data file, its record size and its three indexes with the way
// each index key is derived from a record in use.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace repair {

// How an index key is made from the record's text field.
enum class KeyDerivation {
  kAsStored,     // the field exactly as stored (same case, no trimming)
  kUpperKey20,   // first 15 characters upper-cased (a..z only), key length 20
  kUpperKey15,   // first 15 characters upper-cased, key length 15
};

struct IndexLayout {
  std::string FileName;        // e.g. "qelS.IXC"
  std::uint8_t KeyLength;      // 15 or 20
  bool Duplicates;             // as the entry programs open it
  KeyDerivation Derivation;
  int FieldOffset;             // offset of the length-prefixed field in the record
  int FieldMax;                // the field's most characters
};

struct DatabaseLayout {
  std::string Title;           // "software database" / "hardware database"
  std::string DataFileName;    // e.g. "qelS.DAT"
  std::string MarkerFileName;  // lock and unclean-end marker, e.g. "qelS.LCK"
  int RecordSize;
  std::array<IndexLayout, 3> Indexes;  // code, name, ASDP-number index
};

// The software database: qelS.DAT and its indexes.
const DatabaseLayout& SoftwareLayout();
// The hardware database: qel.DAT and its indexes.
const DatabaseLayout& HardwareLayout();

// The key of `record` (RecordSize bytes, in use) for `index`, already cut to
// the index's key length. A damaged length byte above the field's maximum is
// taken as the maximum, as the programs read it.
std::string DeriveKey(const IndexLayout& index, const unsigned char* record);

}  // namespace repair
