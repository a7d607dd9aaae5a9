// Finding text in any field of the records in use, case ignored: a..z as
// A..Z, and the accented letters code page 437 has in both cases (é as É). Used by qel search and reusable by
// other commands and services.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "database/ReadPass.h"
#include "records/DatabaseLayout.h"

namespace tools {

// A code page 437 character as a search compares it: a..z as A..Z, and the
// accented letters the code page has in both cases as their capitals (café
// finds CAFÉ). The index keys keep their own rule (a..z only).
unsigned char SearchFold(unsigned char c);
// `text` with every character folded.
std::string& FoldForSearch(std::string& text);

struct SearchHit {
  const records::DatabaseLayout* Database = nullptr;
  std::int32_t Slot = 0;
  const std::uint8_t* Record = nullptr;   // valid during the call only
  const records::Field* Matched = nullptr;  // the first form field holding the text
};

// Calls `hit` for every record in use of `db` (data file order) with
// `needle` (code page 437) in one of its form fields. An empty needle
// matches every record. False when the database is not here.
bool SearchDatabase(const records::DatabaseLayout& db, const std::string& needle,
                    const std::function<void(const SearchHit&)>& hit,
                    database::RecordReads reads = database::RecordReads::kOnce);

}  // namespace tools
