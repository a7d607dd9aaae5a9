// What several pages show the same way: the site name, a record's one-line
// summary in a table, the link to its record page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/DatabaseLayout.h"
#include "serve/TableLinks.h"

namespace serve {

// The site name of QEL.CFG as HTML ("QEL" when there is none).
std::string SiteHtml();

// "/record/software/12".
std::string RecordHref(const records::DatabaseLayout& db, std::int32_t slot);

// The field of `db` named `name` (a form label without ": ").
const records::Field& FieldNamed(const records::DatabaseLayout& db, std::string_view name);

// The heading of the search results' column that names the field holding
// the text.
constexpr std::string_view kFoundHeading = "FOUND IN";

// A table of record summaries (the columns of TableColumns.h, the code
// linked to the record page, and a FOUND IN column when `found`), its
// headings sorting it as `view` says. On a narrow screen the stylesheet
// shows each row as a card with each cell under its heading.
std::string RecordTable(const records::DatabaseLayout& db, const TableView& view, std::string_view rowsHtml,
                        bool found = false);
std::string SummaryRow(const records::DatabaseLayout& db, std::int32_t slot,
                       const std::uint8_t* record, std::string_view extraCellHtml = {});

}  // namespace serve
