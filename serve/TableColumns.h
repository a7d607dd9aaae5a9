// The columns of qel serve's record tables (the lists, the search results,
// the report pages) and the orders a table can be sorted in. Each column is
// named by a word in the links that sort by it; a column an index keys
// sorts as that index orders its records (qel export --order gives the same
// order), any other by its text with a..z upper-cased. Equal keys keep the
// table's own order, and descending is that order turned round exactly, so
// that the last page ascending is the first page descending read backwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/DatabaseLayout.h"

namespace serve {

struct TableColumn {
  std::string_view Word;                       // "code", "item", "dept", ...
  const records::Field* Field = nullptr;       // the field shown
  const records::IndexLayout* Index = nullptr; // the index that keys it, if any
};

// The code (linked to the record page), what it is, department, division,
// building and room, in that order.
const std::vector<TableColumn>& TableColumns(const records::DatabaseLayout& db);

// The column of the search results that names the field holding the text.
constexpr std::string_view kFoundWord = "found";
// The columns of the lists by name: the name, its count of records.
constexpr std::string_view kNameWord = "name";
constexpr std::string_view kRecordsWord = "records";

// The column of `db` named `word`, or nullptr.
const TableColumn* ColumnNamed(const records::DatabaseLayout& db, std::string_view word);

struct SortOrder {
  std::string Word;  // empty: the table's own order
  bool Descending = false;

  bool Sorted() const { return !Word.empty(); }
  // The value of a sort= parameter: "room", "-room"; empty for the own order.
  std::string Param() const { return Word.empty() ? "" : (Descending ? "-" : "") + Word; }
  bool operator==(const SortOrder&) const = default;
};

// Reads a sort= value ("dept", "-dept"); false when no table has a column
// of that word.
bool ParseSort(std::string_view text, SortOrder& order);

// The key `record` sorts by in `column` (code page 437 bytes, compared as
// unsigned bytes), into `key`, its room kept.
void SortKey(const TableColumn& column, const std::uint8_t* record, std::string& key);

}  // namespace serve
