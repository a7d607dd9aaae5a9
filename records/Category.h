// The software categories: the eight words a user may type into CATEGORY and
// the digit stored for each in CategoryCode, which printout selects by.
#pragma once

#include <cstdint>

#include "records/SoftwareRecord.h"

namespace records {

struct CategoryWord {
  const char* Upper;
  const char* Lower;
  const char* Code;
};

// WP, DBASE, GRAPHIC, IMAGE, LANG, SPREAD, STATS, OTHER: codes "1".."8".
extern const CategoryWord CategoryTable[8];

// Stores the digit of the word CATEGORY holds, when it is one of the table's
// words exactly in all upper or all lower case; otherwise CategoryCode keeps
// what it held.
void TranslateCategory(SoftwareRecord& record);
// The same on a software record held as bytes.
void TranslateCategory(std::uint8_t* record);

}  // namespace records
