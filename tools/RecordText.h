// A record as text: the fields a user sees on the form, by name, as CSV
// (RFC 4180) or as one JSON object, code page 437 shown as UTF-8. Export
// writes it, search prints it, and other commands and services reuse it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/DatabaseLayout.h"

namespace tools {

// The fields of `db` that the form shows (the derived record mark and
// category code are not among them), in record order.
std::vector<const records::Field*> FormFields(const records::DatabaseLayout& db);

// The field's text in `record`, code page 437 shown as UTF-8: a field as
// every qel command writes it out.
std::string FieldUtf8(const std::uint8_t* record, const records::Field& field);


// Appends one CSV line (ended by CR LF): each cell quoted when it holds a
// comma, a quote, a CR or an LF, quotes doubled.
void AppendCsvLine(std::string& out, const std::vector<std::string>& cells);

// The header line: the form fields' names.
std::string CsvHeader(const records::DatabaseLayout& db);
// The record's form fields as one CSV line, each cell guarded where
// NeedsFormulaGuard says so (tools/FormulaGuard.h): with `forSpreadsheet`,
// the cells a spreadsheet would evaluate as a formula.
std::string CsvLine(const records::DatabaseLayout& db, const std::uint8_t* record, bool forSpreadsheet = false);

// CsvLine for record after record, appended to the caller's text: the
// fields looked up once, no string of its own per line or cell (what
// export writes a hundred thousand times).
class CsvLineWriter {
 public:
  CsvLineWriter(const records::DatabaseLayout& db, bool forSpreadsheet);
  void Append(std::string& out, const std::uint8_t* record);

 private:
  std::vector<const records::Field*> fields_;
  bool forSpreadsheet_;
  std::vector<char> plainLine_;  // room for the longest line of plain fields, its end left out
  std::string cell_;
};
// The record as one JSON object on one line (ended by LF), the form fields'
// names as keys in record order.
std::string JsonLine(const records::DatabaseLayout& db, const std::uint8_t* record);

}  // namespace tools
