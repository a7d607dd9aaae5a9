/*
 * Writes each page as UTF-8 text in a single fwrite, after dropping the blank lines at its foot.
 */
#include "print/TextPages.h"

#include <string>

#include "platform/Cp437Text.h"

namespace print {

void TextPages::Page(const PrintedPage& page) {
  // Written before a page rather than after it, so the output does not end in a separator.
  if (!first_) std::fputc('\f', out_);
  first_ = false;
  std::size_t used = page.lines.size();
  while (used > 0 && page.lines[used - 1].cells.find_first_not_of(' ') == std::string::npos) {
    --used;
  }
  std::string text;
  for (std::size_t row = 0; row < used; ++row) {
    const std::string& cells = page.lines[row].cells;
    const std::size_t end = cells.find_last_not_of(' ');
    if (end != std::string::npos) text += platform::Cp437ToUtf8(std::string_view(cells).substr(0, end + 1));
    text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), out_);
}

}  // namespace print
