/*
 * Counts records per department, division or category in one pass, through a map whose key order
 * becomes the order of the list.
 */
#include "serve/Groups.h"

#include <map>

#include "database/ReadPass.h"
#include "reports/SoftwareReports.h"
#include "serve/PageParts.h"

namespace serve {

std::vector<Group> GroupsOf(const records::DatabaseLayout& db, Grouping grouping) {
  const records::Field& field = FieldNamed(db, grouping == Grouping::kDivision ? "DIVISION" : "DEPT");
  // Read only for kCategory; without categories DEPT merely fills the reference.
  const records::Field& category = FieldNamed(db, db.HasCategories ? "CATEGORY CODE" : "DEPT");
  // A std::map orders its keys as the index does: unsigned bytes.
  std::map<std::string, std::int32_t> names;
  std::map<int, std::int32_t> categories;
  database::ForEachRecord(db, database::RecordOrder::kDataFile, [&](std::int32_t, const std::uint8_t* record) {
    if (grouping == Grouping::kCategory) {
      ++categories[reports::CategoryNumber(records::FieldText(record, category))];
    } else {
      // Names that differ only in the case of a..z share a key, so they count as one group.
      ++names[records::KeyOfText(db.NameIndex(), records::FieldText(record, field))];
    }
  }, database::RecordReads::kSettled);
  std::vector<Group> groups;
  // Only one of the two maps was filled, so one of these loops adds nothing.
  for (const auto& [name, count] : names) groups.push_back({name, 0, count});
  for (const auto& [number, count] : categories) groups.push_back({"", number, count});
  return groups;
}

}  // namespace serve
