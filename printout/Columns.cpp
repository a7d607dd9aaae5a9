#include "printout/Columns.h"

#include <algorithm>

namespace printout {

std::string Padded(std::string_view field, int width, int atLeast) {
  int length = static_cast<int>(field.size());
  int blanks = std::max(width - length, atLeast);
  std::string column(field);
  column.append(static_cast<std::size_t>(blanks), ' ');
  return column;
}

void AppendLine(std::string& out, std::string_view text) {
  out.append(text);
  out.append("\r\n");
}

void AppendEmptyLines(std::string& out, int count) {
  for (int i = 0; i < count; ++i) out.append("\r\n");
}

}  // namespace printout
