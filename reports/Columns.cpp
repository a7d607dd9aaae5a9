/*
 * Tests record marks, and writes numbers and CR LF line ends either into the caller's room or onto
 * a string.
 */
#include "reports/Columns.h"

#include <charconv>

namespace reports {

bool MarkIs(const records::LengthString<2>& mark, char upperLetter) {
  std::string_view text = FieldText(mark);
  if (text.size() != 2 || text[1] != ' ') return false;
  const char lowerLetter = static_cast<char>(upperLetter + ('a' - 'A'));
  return text[0] == upperLetter || text[0] == lowerLetter;
}

char* PutNumber(char* out, std::int32_t value) {
  // The longest value, -2147483648, fills the 11 bytes exactly, so the conversion cannot run out
  // of room.
  return std::to_chars(out, out + 11, value).ptr;
}

void AppendLineEnds(std::string& out, int count) {
  for (int i = 0; i < count; ++i) out.append("\r\n", 2);
}

void AppendLine(std::string& out, std::string_view text) {
  out.append(text);
  AppendLineEnds(out);
}

}  // namespace reports
