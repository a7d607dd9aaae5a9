#include "tools/CsvReader.h"

#include <csv.h>

namespace tools {

namespace {

struct Collector {
  CsvRows* Rows = nullptr;
  bool InRow = false;
  long RowStart = 0;
  std::size_t RowBytes = 0;  // fed to the parser since the row began
  int LongValue = 0;         // 1-based column of a value over its bound
};

void OnCell(void* data, std::size_t size, void* context) {
  auto* c = static_cast<Collector*>(context);
  if (c->LongValue != 0) return;
  if (size > kValueByteLimit) {
    c->LongValue = static_cast<int>(c->Rows->PendingCells()) + 1;
    return;
  }
  c->Rows->AddCell(std::string_view(static_cast<const char*>(data), size));
}

void OnRowEnd(int, void* context) {
  auto* c = static_cast<Collector*>(context);
  if (c->LongValue != 0) return;
  c->Rows->EndRow(c->RowStart);
  c->InRow = false;
  c->RowBytes = 0;
}

// Every byte is part of its cell: blanks around a value are the value's.
int NoSpace(unsigned char) { return 0; }

bool IsEmptyLine(std::string_view line) { return line == "\n" || line == "\r\n" || line == "\r" || line.empty(); }

}  // namespace

std::string RowTooLong() {
  return "a row of more than " + std::to_string(kRowByteLimit) + " bytes, more than any record needs";
}

std::string ValueTooLong() {
  return "a value of more than " + std::to_string(kValueByteLimit) + " bytes, more than any field holds";
}

char DetectDelimiter(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && (text[start] == '\r' || text[start] == '\n')) ++start;
  int commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  if (semicolons > commas && semicolons >= tabs) return ';';
  if (tabs > commas && tabs > semicolons) return '\t';
  return ',';
}

bool ReadCsv(std::string_view text, char delimiter, CsvRows& rows, CsvError& error) {
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    error = {0, 0, "out of memory"};
    return false;
  }
  csv_set_space_func(&parser, NoSpace);
  csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
  Collector collector;
  collector.Rows = &rows;
  rows.Reserve(text.size());
  long line = 0;
  bool ok = true;
  // Fed one line at a time, so that a row knows the line it starts on and a
  // fault the line it is on.
  for (std::size_t start = 0; ok && start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view piece = text.substr(start, end - start);
    start = end;
    ++line;
    if (!collector.InRow) {
      if (IsEmptyLine(piece)) continue;
      collector.InRow = true;
      collector.RowStart = line;
    }
    // Refused before the parser keeps it: its buffer would hold a value
    // (quoted, across lines) of any length.
    collector.RowBytes += piece.size();
    if (collector.RowBytes > kRowByteLimit) {
      error = {line, 0, RowTooLong()};
      ok = false;
      break;
    }
    if (csv_parse(&parser, piece.data(), piece.size(), OnCell, OnRowEnd, &collector) != piece.size()) {
      error = {line, static_cast<int>(rows.PendingCells()) + 1,
               csv_error(&parser) == CSV_EPARSE
                   ? "a quote where the format allows none (inside an unquoted value, or text after a "
                     "closing quote)"
                   : csv_strerror(csv_error(&parser))};
      ok = false;
    } else if (collector.LongValue != 0) {
      error = {line, collector.LongValue, ValueTooLong()};
      ok = false;
    }
  }
  if (ok && csv_fini(&parser, OnCell, OnRowEnd, &collector) != 0) {
    error = {collector.RowStart, static_cast<int>(rows.PendingCells()) + 1,
             "a quoted value is never closed"};
    ok = false;
  } else if (ok && collector.LongValue != 0) {  // in the last line, which has no line end
    error = {line, collector.LongValue, ValueTooLong()};
    ok = false;
  }
  csv_free(&parser);
  return ok;
}

}  // namespace tools
