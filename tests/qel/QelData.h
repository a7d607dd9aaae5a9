// Data sets for the qel tests: records with every form field filled to its
// maximum length with characters from all of code page 437 (codes 1..255),
// written with their indexes.
#pragma once

#include <string>

#include "records/DatabaseLayout.h"
#include "tests/safety/Fixture.h"

namespace qeltest {

// `count` records of `db`, each form field at its maximum length; record i
// has the code "K<i>" padded with characters; the other characters run
// through codes 1..255 (so quotes, commas and every pictograph occur).
inline safety::Slots FullRecords(const records::DatabaseLayout& db, int count) {
  safety::Slots slots;
  int code = 0;
  for (int i = 0; i < count; ++i) {
    safety::Bytes record = safety::MakeRecord(db, "", "", "");
    for (const records::Field& field : db.Fields) {
      if (field.Label.empty()) continue;
      std::string text;
      for (int k = 0; k < field.MaxLength; ++k) text += static_cast<char>(1 + (code++ % 255));
      if (field.Offset == db.CodeIndex().KeyField.Offset) text.replace(0, 6, "K" + std::to_string(10000 + i));
      records::SetFieldText(record.data(), field, text);
    }
    slots.push_back(record);
  }
  return slots;
}

}  // namespace qeltest
