#include "tools/RecordText.h"

#include <algorithm>
#include <array>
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
    : fields_(FormFields(db)), forSpreadsheet_(forSpreadsheet) {
  std::size_t bytes = 0;
  for (const records::Field* field : fields_) bytes += field->MaxLength + 2u;  // a comma, a guard
  plainLine_.resize(bytes);
}

namespace {

// Printable ASCII but the comma and the quote: a field of these alone is
// the same bytes in UTF-8 and needs no quotes.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = c != ',' && c != '"';
  return plain;
}();

}  // namespace

void CsvLineWriter::Append(std::string& out, const std::uint8_t* record) {
  // The fields up to the first that is not plain are copied straight into
  // a line with room for the longest line of plain fields; the rest go
  // the general way.
  char* at = plainLine_.data();
  std::size_t i = 0;
  for (; i < fields_.size(); ++i) {
    const std::string_view text = records::FieldText(record, *fields_[i]);
    char* const fieldStart = at;
    if (i > 0) *at++ = ',';
    if (!text.empty() && NeedsFormulaGuard(text, forSpreadsheet_)) *at++ = '\'';
    // Copied while it is checked; taken back when it is not plain after all.
    bool plain = true;
    for (const char c : text) {
      plain = plain && kPlain[static_cast<unsigned char>(c)];
      *at++ = c;
    }
    if (!plain) {
      at = fieldStart;
      break;
    }
  }
  out.append(plainLine_.data(), static_cast<std::size_t>(at - plainLine_.data()));
  for (; i < fields_.size(); ++i) {
    if (i > 0) out += ',';
    cell_.clear();
    platform::AppendCp437AsUtf8(cell_, records::FieldText(record, *fields_[i]));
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
