#include "tools/RecordText.h"

#include <algorithm>
#include <cstdio>

#include "platform/Cp437Text.h"
#include "tools/FormulaGuard.h"

namespace tools {

std::vector<const records::Field*> FormFields(const records::DatabaseLayout& db) {
  std::vector<const records::Field*> fields;
  for (const records::Field& field : db.Fields) {
    if (!field.Label.empty()) fields.push_back(&field);
  }
  return fields;
}

std::string FieldUtf8(const std::uint8_t* record, const records::Field& field) {
  return platform::Cp437ToUtf8(records::FieldText(record, field));
}

namespace {

// One cell: quoted when it holds a comma, a quote, a CR or an LF, quotes
// doubled; `guard` (the formula guard's apostrophe) goes first.
void AppendCsvCell(std::string& out, std::string_view cell, bool guard) {
  if (std::none_of(cell.begin(), cell.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; })) {
    if (guard) out += '\'';
    out += cell;
    return;
  }
  out += '"';
  if (guard) out += '\'';
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

void AppendCsvLine(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    AppendCsvCell(out, cells[i], false);
  }
  out += "\r\n";
}

std::string CsvHeader(const records::DatabaseLayout& db) {
  std::vector<std::string> names;
  for (const records::Field* field : FormFields(db)) names.emplace_back(field->Name);
  std::string line;
  AppendCsvLine(line, names);
  return line;
}

std::string CsvLine(const records::DatabaseLayout& db, const std::uint8_t* record, bool forSpreadsheet) {
  std::string line;
  CsvLineWriter(db, forSpreadsheet).Append(line, record);
  return line;
}

CsvLineWriter::CsvLineWriter(const records::DatabaseLayout& db, bool forSpreadsheet)
    : fields_(FormFields(db)), forSpreadsheet_(forSpreadsheet) {}

void CsvLineWriter::Append(std::string& out, const std::uint8_t* record) {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) out += ',';
    const std::string_view text = records::FieldText(record, *fields_[i]);
    // Most fields are printable ASCII with nothing to quote: the same bytes
    // in UTF-8, written as they are.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != ',' && c != '"'; })) {
      if (NeedsFormulaGuard(text, forSpreadsheet_)) out += '\'';
      out += text;
      continue;
    }
    cell_.clear();
    platform::AppendCp437AsUtf8(cell_, text);
    AppendCsvCell(out, cell_, NeedsFormulaGuard(cell_, forSpreadsheet_));
  }
  out += "\r\n";
}

namespace {

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (code < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string JsonLine(const records::DatabaseLayout& db, const std::uint8_t* record) {
  std::string line = "{";
  bool first = true;
  for (const records::Field* field : FormFields(db)) {
    if (!first) line += ',';
    first = false;
    AppendJsonString(line, field->Name);
    line += ':';
    AppendJsonString(line, FieldUtf8(record, *field));
  }
  line += "}\n";
  return line;
}

}  // namespace tools
