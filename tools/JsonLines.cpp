/*
 * Turns JSON lines into the rows the CSV reader also uses: a header row of keys, then one row of
 * string cells for each object. A single pass cuts the text at line feeds, parses each piece and
 * places its values by key, through a map built from the first object. The first bad line ends the
 * pass, with the earlier rows left in `rows`.
 */
#include "tools/JsonLines.h"

#include <nlohmann/json.hpp>

#include <map>

namespace tools {

bool LooksLikeJsonLines(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{';
}

// `rows` must come in empty, since the header and the key map are built only then.
bool ReadJsonLines(std::string_view text, std::vector<CsvRow>& rows, CsvError& error) {
  std::map<std::string, std::size_t> columnOf;
  long line = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    // Blank lines are counted too, so that errors name the line as it stands in the text.
    ++line;
    if (piece.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    // Refused before it is parsed: the parsed object costs many times its text.
    if (piece.size() > kRowByteLimit) {
      error = {line, 0, RowTooLong()};
      return false;
    }
    const nlohmann::ordered_json object = nlohmann::ordered_json::parse(piece, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
      error = {line, 0, "not a JSON object on one line"};
      return false;
    }
    if (rows.empty()) {
      CsvRow header{line, {}};
      for (const auto& [key, value] : object.items()) {
        columnOf.emplace(key, header.Cells.size());
        header.Cells.push_back(key);
      }
      rows.push_back(std::move(header));
    }
    CsvRow row{line, std::vector<std::string>(rows.front().Cells.size())};
    std::size_t filled = 0;
    for (const auto& [key, value] : object.items()) {
      const auto column = columnOf.find(key);
      if (column == columnOf.end()) {
        error = {line, 0, "the key \"" + key + "\" is not in the first object (line " +
                              std::to_string(rows.front().Line) + ")"};
        return false;
      }
      if (!value.is_string()) {
        // Columns are reported from 1, and 0 means the whole line: the third key of the first
        // object has index 2 and is reported as column 3.
        error = {line, static_cast<int>(column->second + 1), "the value of \"" + key + "\" is not a string"};
        return false;
      }
      if (value.get_ref<const std::string&>().size() > kValueByteLimit) {
        error = {line, static_cast<int>(column->second + 1), ValueTooLong()};
        return false;
      }
      row.Cells[column->second] = value.get<std::string>();
      ++filled;
    }
    // Every key was found in the header, so the count alone shows a missing one: keys a and c
    // against a header of a, b and c fill 2 of 3.
    if (filled != row.Cells.size()) {
      error = {line, 0, "the object has " + std::to_string(filled) + " of the " + std::to_string(row.Cells.size()) +
                            " keys of the first object (line " + std::to_string(rows.front().Line) + ")"};
      return false;
    }
    // The first object is a record too.
    rows.push_back(std::move(row));
  }
  return true;
}

}  // namespace tools
