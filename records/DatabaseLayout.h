// What every program and tool knows about one database of this system: its
// data file, marker file, record size and field table, and its three
// indexes with the way each index key is derived from a record.
//
// The key derivation here is the only one: the entry programs file, re-key
// and search with it, the recovery and the checker rebuild and compare with
// it. An index written by another derivation would be "repaired" after every
// unclean end.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "records/AddCheck.h"
#include "records/Field.h"

namespace records {

// How an index key is made from the record's text field.
enum class KeyDerivation {
  kAsStored,    // the field exactly as stored (same case, no trimming)
  kUpperCased,  // the first kUpperCasedKeyCharacters characters, a..z upper-cased
};

// Of a department or ASDP number only this many characters make the key.
constexpr int kUpperCasedKeyCharacters = 15;

struct IndexLayout {
  std::string FileName;        // e.g. "qelS.IXC"
  std::uint8_t KeyLength;      // 15 or 20, as the index file is made
  bool Duplicates;             // as the entry programs open it
  KeyDerivation Derivation;
  Field KeyField;              // the field the key is made from
};

struct DatabaseLayout {
  std::string Title;           // "software database" / "hardware database"
  std::string Word;            // "software" / "hardware": how commands and pages name it
  std::string DataFileName;    // e.g. "qelS.DAT"
  std::string MarkerFileName;  // lock and unclean-end marker, e.g. "qelS.LCK"
  std::string RecoveryLogName; // what the last start-up repair did, e.g. "qelS.LOG"
  int RecordSize;
  FieldTable Fields;           // every text field, in record order
  Field MarkField;             // RecordMark
  std::string Mark;            // what the entry program stores there, e.g. "S "
  std::array<IndexLayout, 3> Indexes;  // code, name (department), ASDP number
  Field ItemField;             // what the record is: SOFTWARE TITLE / ITEM
  bool HasCategories;          // CATEGORY and its code CATEGORY CODE (software)
  std::span<const AddCheck> AddChecks;  // what Add requires, in order (AddChecks.h)
  // The entry program's words for its records: the listing window's title
  // ("QEL SOFTWARE LISTING") and the program's name in the form window's
  // title ("QEL SOFTWARE PROGRAM").
  std::string ListingTitle;
  std::string ProgramTitle;

  // What every add and update derives before a record is written: the
  // record mark, and with categories the category code of CATEGORY. The
  // entry programs, qel import and the Database layer all write through it.
  void DeriveOnWrite(std::uint8_t* record) const;

  const IndexLayout& CodeIndex() const { return Indexes[0]; }
  const IndexLayout& NameIndex() const { return Indexes[1]; }
  const IndexLayout& AsdpIndex() const { return Indexes[2]; }
};

// The software database: qelS.DAT and its indexes.
const DatabaseLayout& SoftwareLayout();
// The hardware database: qel.DAT and its indexes.
const DatabaseLayout& HardwareLayout();

// The key that `text` gives in `index` (a field's text, or what the user
// typed to search for), already cut to the index's key length.
std::string KeyOfText(const IndexLayout& index, std::string_view text);

// The key of `record` (RecordSize bytes, in use) for `index`. A damaged
// length byte above the field's maximum is taken as the maximum.
std::string KeyOfRecord(const IndexLayout& index, const std::uint8_t* record);
// The same into `key` (its room kept): for the rebuilds, which take the key
// of every record in use for every index.
void AssignKeyOfRecord(const IndexLayout& index, const std::uint8_t* record, std::string& key);

}  // namespace records
