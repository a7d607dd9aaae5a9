// Reading a CSV file as spreadsheets write it (libcsv, strict): a UTF-8
// byte-order mark, CRLF or LF line ends, quoted commas, quotes and line
// breaks; empty lines skipped. Each row keeps the number of the line it
// starts on, for messages.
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
  std::string Reason;
};

// Splits `text` into rows. False, with the first place the file breaks the
// format (a quote inside an unquoted cell, text after a closing quote, a
// quote never closed), when it cannot be read as CSV.
bool ReadCsv(std::string_view text, std::vector<CsvRow>& rows, CsvError& error);

}  // namespace tools
