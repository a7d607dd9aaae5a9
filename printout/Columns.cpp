/*
 * Builds printer text by appending to the caller's buffer, and tests record marks in place.
 */
#include "printout/Columns.h"

#include <charconv>

namespace printout {

bool MarkIs(const toolkit::LengthString<2>& mark, char upperLetter) {
  std::string_view text = FieldText(mark);
  if (text.size() != 2 || text[1] != ' ') return false;
  const char lowerLetter = static_cast<char>(upperLetter + ('a' - 'A'));
  return text[0] == upperLetter || text[0] == lowerLetter;
}

void AppendPadded(std::string& out, std::string_view field, int width, int atLeast) {
  const int length = static_cast<int>(field.size());
  out.append(field);
  // In width 15 with a minimum of 1, a 5-character field gets 10 blanks and a 20-character field
  // gets max(-5, 1) = 1.
  AppendBlanks(out, std::max(width - length, atLeast));
}

void AppendBlanks(std::string& out, int count) {
  // A negative count would become a huge size in the cast.
  if (count > 0) out.append(static_cast<std::size_t>(count), ' ');
}

void AppendLineEnds(std::string& out, int count) {
  for (int i = 0; i < count; ++i) out.append("\r\n", 2);
}

void AppendLine(std::string& out, std::string_view text) {
  out.append(text);
  AppendLineEnds(out);
}

void AppendNumber(std::string& out, std::int32_t value) {
  // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of room.
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace printout
