/*
 * Sets a software record's category code from its category word by searching a table of eight
 * words.
 */
#include "software_db/Category.h"

#include <string>

namespace software {

const CategoryWord CategoryTable[8] = {
    {"WP", "wp", "1"},          {"DBASE", "dbase", "2"}, {"GRAPHIC", "graphic", "3"},
    {"IMAGE", "image", "4"},    {"LANG", "lang", "5"},   {"SPREAD", "spread", "6"},
    {"STATS", "stats", "7"},    {"OTHER", "other", "8"},
};

void TranslateCategory(records::SoftwareRecord& record) {
  const std::string category = record.Category.str();
  for (const CategoryWord& word : CategoryTable) {
    // Only the two listed spellings match: "WP" and "wp" give code "1", but "Wp" matches nothing
    // and leaves CategoryCode as it was.
    if (category == word.Upper || category == word.Lower) {
      record.CategoryCode.assign(word.Code);
      return;
    }
  }
}

}  // namespace software
