/*
 * Turns the word in a software record's CATEGORY into its stored digit by searching a fixed table,
 * for a record held as a structure or as bytes.
 */
#include "records/Category.h"

#include <cstring>
#include <string>

namespace records {

const CategoryWord CategoryTable[8] = {
    {"WP", "wp", "1"},          {"DBASE", "dbase", "2"}, {"GRAPHIC", "graphic", "3"},
    {"IMAGE", "image", "4"},    {"LANG", "lang", "5"},   {"SPREAD", "spread", "6"},
    {"STATS", "stats", "7"},    {"OTHER", "other", "8"},
};

void TranslateCategory(SoftwareRecord& record) {
  const std::string category = record.Category.str();
  for (const CategoryWord& word : CategoryTable) {
    // "STATS" and "stats" both give "7"; "Stats" matches neither.
    if (category == word.Upper || category == word.Lower) {
      record.CategoryCode.assign(word.Code);
      return;
    }
  }
}

void TranslateCategory(std::uint8_t* bytes) {
  SoftwareRecord record;
  // Copying in and out spares the caller's bytes any alignment requirement.
  std::memcpy(&record, bytes, sizeof record);
  TranslateCategory(record);
  std::memcpy(bytes, &record, sizeof record);
}

}  // namespace records
