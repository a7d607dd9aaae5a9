// Reading a CSV file as spreadsheets write it (libcsv, strict): CRLF or LF
// line ends, quoted delimiters, quotes and line breaks; empty lines
// skipped. The delimiter is a comma, or the semicolon that Calc and Excel
// write in most European locales, or a TAB. Each row keeps the number of
// the line it starts on, for messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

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
// unquoted cell, text after a closing quote, a quote never closed), when it
// cannot be read as CSV.
bool ReadCsv(std::string_view text, char delimiter, std::vector<CsvRow>& rows, CsvError& error);

}  // namespace tools
