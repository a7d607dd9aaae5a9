/*
 * Each database has one fixed list of six columns, built on first use, and lookups by word go
 * through it. ParseSort checks the word from a link, ColumnNamed finds its column, and SortKey
 * turns that column and a record into comparable bytes.
 */
#include "serve/TableColumns.h"

#include <array>

#include "records/UpperCase.h"
#include "serve/PageParts.h"

namespace serve {

namespace {

std::vector<TableColumn> ColumnsOf(const records::DatabaseLayout& db) {
  const records::IndexLayout& name = db.NameIndex();
  return {
      {"code", &db.CodeIndex().KeyField, &db.CodeIndex()},
      {"item", &db.ItemField, nullptr},
      {"dept", &name.KeyField, &name},
      {"division", &FieldNamed(db, "DIVISION"), nullptr},
      {"building", &FieldNamed(db, "BUILDING NUMBER"), nullptr},
      {"room", &FieldNamed(db, "ROOM NUMBER"), nullptr},
  };
}

}  // namespace

const std::vector<TableColumn>& TableColumns(const records::DatabaseLayout& db) {
  // Built once and never changed, so a column's address stays valid and can serve as a map key, as
  // in WholeOrder.
  static const std::vector<TableColumn> software = ColumnsOf(records::SoftwareLayout());
  static const std::vector<TableColumn> hardware = ColumnsOf(records::HardwareLayout());
  // Chosen by address: a copy of the software layout would get the hardware columns.
  return &db == &records::SoftwareLayout() ? software : hardware;
}

const TableColumn* ColumnNamed(const records::DatabaseLayout& db, std::string_view word) {
  for (const TableColumn& column : TableColumns(db)) {
    if (column.Word == word) return &column;
  }
  return nullptr;
}

bool ParseSort(std::string_view text, SortOrder& order) {
  order = {};
  if (!text.empty() && text.front() == '-') {
    order.Descending = true;
    text.remove_prefix(1);
  }
  // Asking the software list is enough, as ColumnsOf gives both databases the same words. On
  // false, Word stays empty, so the order counts as unsorted.
  const bool known = text == kFoundWord || text == kNameWord || text == kRecordsWord ||
                     ColumnNamed(records::SoftwareLayout(), text) != nullptr;
  if (!known) return false;
  order.Word = std::string(text);
  return true;
}

void SortKey(const TableColumn& column, const std::uint8_t* record, std::string& key) {
  if (column.Index != nullptr) {
    records::AssignKeyOfRecord(*column.Index, record, key);
    return;
  }
  key.assign(records::FieldText(record, *column.Field));
  records::UpperCaseInPlace(key.data(), key.size());
}

}  // namespace serve
