// What several pages show the same way: the site name, a record's one-line
// summary in a table, the link to its record page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/DatabaseLayout.h"

namespace serve {

// The site name of QEL.CFG as HTML ("QEL" when there is none).
std::string SiteHtml();

// "/record/software/12".
std::string RecordHref(const records::DatabaseLayout& db, std::int32_t slot);

// The field of `db` named `name` (a form label without ": ").
const records::Field& FieldNamed(const records::DatabaseLayout& db, std::string_view name);

// The summary columns of a record table: the code (linked to the record
// page), what it is, department, division, building and room.
std::string SummaryHeader(const records::DatabaseLayout& db, std::string_view extraColumn = {});
std::string SummaryRow(const records::DatabaseLayout& db, std::int32_t slot,
                       const std::uint8_t* record, std::string_view extraCellHtml = {});


}  // namespace serve
