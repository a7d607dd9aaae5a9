/*
 * Builds the HTML pieces that pages of records share. SummaryRow makes one row; a caller joins its
 * rows and hands them to RecordTable, which puts the headings and the table round them. Both take
 * their columns from TableColumns(db), so headings and cells match by position.
 */
#include "serve/PageParts.h"

#include <stdexcept>

#include "tools/RecordText.h"
#include "serve/Html.h"
#include "records/ConfigRecord.h"

namespace serve {

std::string SiteHtml() {
  records::ConfigRecord config;
  if (records::ReadConfigRecord(config) != 0 || config.SiteName.empty()) return "QEL";
  return FieldHtml(config.SiteName);
}

std::string RecordHref(const records::DatabaseLayout& db, std::int32_t slot) {
  return "/record/" + db.Word + "/" + std::to_string(slot);
}

// The reference is to the layout's own field, not a copy. An unknown name throws, so a caller
// needs no check.
const records::Field& FieldNamed(const records::DatabaseLayout& db, std::string_view name) {
  for (const records::Field& field : db.Fields) {
    if (field.Name == name) return field;
  }
  throw std::logic_error("no such field");
}

std::string RecordTable(const records::DatabaseLayout& db, const TableView& view, std::string_view rowsHtml,
                        bool found) {
  std::string table = "<table class=\"records " + db.Word + "\">\n<thead><tr>";
  for (const TableColumn& column : TableColumns(db)) table += SortHeading(view, column.Word, Escape(column.Field->Name));
  if (found) table += SortHeading(view, kFoundWord, Escape(kFoundHeading));
  table += "</tr></thead>\n<tbody>\n";
  table += rowsHtml;
  return table + "</tbody></table>\n";
}

std::string SummaryRow(const records::DatabaseLayout& db, std::int32_t slot,
                       const std::uint8_t* record, std::string_view extraCellHtml) {
  const std::vector<TableColumn>& columns = TableColumns(db);
  std::string code = FieldHtml(records::FieldText(record, *columns.front().Field));
  // The code is the link's text; without one there would be nothing to click.
  if (code.empty()) code = "(no code)";
  std::string row = "<tr><td><a href=\"" + RecordHref(db, slot) + "\">" + code + "</a></td>";
  for (std::size_t i = 1; i < columns.size(); ++i) {
    row += "<td>" + FieldHtml(records::FieldText(record, *columns[i].Field)) + "</td>";
  }
  // Goes in as HTML, unescaped. An empty one adds no cell, so under a FOUND IN heading each row
  // needs one to fill the column.
  if (!extraCellHtml.empty()) row += "<td>" + std::string(extraCellHtml) + "</td>";
  return row + "</tr>\n";
}

}  // namespace serve
