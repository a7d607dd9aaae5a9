// The names a database's records are grouped by, each with its count of
// records: the department and division names as the report selections
// take them (a..z upper-cased, cut to 15 characters, as the department
// index keys them), the software category numbers. The lists by name show
// them, and the reports that list one name offer them to choose from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/DatabaseLayout.h"

namespace serve {

enum class Grouping { kDepartment, kDivision, kCategory };

struct Group {
  std::string Name;  // code page 437; empty for a category
  int Category = 0;  // the category's number
  std::int32_t Count = 0;
};

// In key order (unsigned bytes), categories by number. One pass over the
// data file.
std::vector<Group> GroupsOf(const records::DatabaseLayout& db, Grouping grouping);

}  // namespace serve
