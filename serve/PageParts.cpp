#include "serve/PageParts.h"

#include <array>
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

const records::Field& FieldNamed(const records::DatabaseLayout& db, std::string_view name) {
  for (const records::Field& field : db.Fields) {
    if (field.Name == name) return field;
  }
  throw std::logic_error("no such field");
}

namespace {

// The fields of the summary after the code.
std::array<const records::Field*, 5> SummaryFields(const records::DatabaseLayout& db) {
  return {&db.ItemField, &FieldNamed(db, "DEPT"),
          &FieldNamed(db, "DIVISION"), &FieldNamed(db, "BUILDING NUMBER"),
          &FieldNamed(db, "ROOM NUMBER")};
}

}  // namespace

std::string SummaryHeader(const records::DatabaseLayout& db, std::string_view extraColumn) {
  std::string row = "<tr><th>" + Escape(db.CodeIndex().KeyField.Name) + "</th>";
  for (const records::Field* field : SummaryFields(db)) row += "<th>" + Escape(field->Name) + "</th>";
  if (!extraColumn.empty()) row += "<th>" + Escape(extraColumn) + "</th>";
  return row + "</tr>\n";
}

std::string SummaryRow(const records::DatabaseLayout& db, std::int32_t slot,
                       const std::uint8_t* record, std::string_view extraCellHtml) {
  std::string code = FieldHtml(records::FieldText(record, db.CodeIndex().KeyField));
  if (code.empty()) code = "(no code)";
  std::string row = "<tr><td><a href=\"" + RecordHref(db, slot) + "\">" + code + "</a></td>";
  for (const records::Field* field : SummaryFields(db)) {
    row += "<td>" + FieldHtml(records::FieldText(record, *field)) + "</td>";
  }
  if (!extraCellHtml.empty()) row += "<td>" + std::string(extraCellHtml) + "</td>";
  return row + "</tr>\n";
}

}  // namespace serve
