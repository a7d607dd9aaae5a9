// Reading a CSV file as spreadsheets write it (libcsv, strict): CRLF or LF
// line ends, quoted delimiters, quotes and line breaks; empty lines
// skipped. The delimiter is a comma, or the semicolon that Calc and Excel
// write in most European locales, or a TAB. Each row keeps the number of
// the line it starts on, for messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/CsvRows.h"

namespace tools {

// The most an import file's row and value may hold, CSV or JSON lines (a
// row being one line, or the lines a quoted value with line breaks spans).
// Far above what any record needs (a field holds at most 255 characters),
// so only a file that is no list of records meets them; below them a row
// costs a few times its bytes, above them it is refused before it is kept.
inline constexpr std::size_t kRowByteLimit = std::size_t(1) << 20;
inline constexpr std::size_t kValueByteLimit = std::size_t(1) << 16;

// The reasons of a row or value over its bound, for CsvError::Reason.
std::string RowTooLong();
std::string ValueTooLong();

struct CsvRow {
  long Line = 0;
  std::vector<std::string> Cells;
};

struct CsvError {
  long Line = 0;
  int Column = 0;  // 1-based: the cell the fault is in
  std::string Reason;
};

// The delimiter of the header line (the first line that is not empty): the
// one of comma, semicolon and TAB found most often outside quotes there, a
// comma when none is.
char DetectDelimiter(std::string_view text);

// Splits UTF-8 `text` into rows of cells separated by `delimiter`. False,
// with the first place the file breaks the format (a quote inside an
// unquoted cell, text after a closing quote, a quote never closed, a row or
// a value over its bound), when it cannot be read as CSV; `rows` then holds
// the rows before that one.
bool ReadCsv(std::string_view text, char delimiter, CsvRows& rows, CsvError& error);

}  // namespace tools
