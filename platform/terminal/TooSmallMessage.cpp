/*
 * Builds the request to enlarge the terminal and breaks text into lines no longer than a given
 * width, measured in bytes.
 */
#include "platform/terminal/TooSmallMessage.h"

namespace platform::terminal {

std::string TooSmallMessage(int columns, int rows) {
  return "QEL needs a terminal of at least 80 columns and 25 rows; this one is " +
         std::to_string(columns) + "x" + std::to_string(rows) + ". Please enlarge it; Ctrl-C quits.";
}

std::vector<std::string> WrapWords(std::string_view text, int width) {
  std::vector<std::string> lines;
  if (width <= 0) return lines;
  const std::size_t limit = static_cast<std::size_t>(width);
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(pos, end - pos);
    pos = end;
    if (word.empty()) break;
    // A word wider than a line is cut into full-width pieces: at width 5, "terminal" gives the
    // line "termi" and leaves "nal" to start the next one.
    while (word.size() > limit) {
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
      lines.emplace_back(word.substr(0, limit));
      word.remove_prefix(limit);
    }
    if (word.empty()) continue;
    // The 1 is the joining space: at width 5, "nal" and "of" would need 6, so "of" starts a new
    // line.
    if (!line.empty() && line.size() + 1 + word.size() > limit) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace platform::terminal
