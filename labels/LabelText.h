// What one label says, taken from a record: its code, one or two lines
// that say what the thing is, and where it belongs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/DatabaseLayout.h"

namespace labels {

struct LabelText {
  const records::DatabaseLayout* Database = nullptr;
  std::string Code;                // UTF-8, blanks kept: what the barcode holds
  std::vector<std::string> What;   // the lines that say what it is
  std::string Where;               // the department and the site
};

// The label of `record` (in use, of `db`) at the site `siteName` (UTF-8,
// may be empty). A line whose fields are all empty is left out.
LabelText LabelOf(const records::DatabaseLayout& db, const std::uint8_t* record, const std::string& siteName);

// The most lines What can have: the room a label keeps for them.
constexpr int kWhatLines = 2;

// The web address of a record's label page: BASE/code/DB/CODE, the code
// percent-encoded (a blank as %20, a slash as %2F) so that it is one path
// segment whatever it holds. A slash at the end of `base` is dropped.
std::string RecordUrl(const std::string& base, const records::DatabaseLayout& db, const std::string& code);

}  // namespace labels
