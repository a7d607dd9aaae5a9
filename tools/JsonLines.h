// Reading back the JSON lines `qel export --json` writes: one object per
// line whose values are strings. The keys of the first object are the
// header; every other object has the same keys, in any order.
#pragma once

#include <string_view>
#include <vector>

#include "tools/CsvReader.h"

namespace tools {

// True when `text` (without a byte-order mark) starts like JSON lines: its
// first character that is not a blank is "{".
bool LooksLikeJsonLines(std::string_view text);

// The objects of `text` as rows, the first row the keys of the first
// object. False with the line and the reason at the first line that is not
// such an object, or that holds more than kRowByteLimit bytes or a value
// of more than kValueByteLimit (tools/CsvReader.h).
bool ReadJsonLines(std::string_view text, std::vector<CsvRow>& rows, CsvError& error);

}  // namespace tools
