/*
 * Splits the bytes of one connection into HTTP answers by moving one position over each head and
 * body, so that the next answer is sought where the last one ended.
 */
#include "tests/serve/RawAnswer.h"

#include <cctype>
#include <cstdlib>

namespace servetest {

std::vector<RawAnswer> ReadAnswers(const std::string& raw, bool headOnly) {
  std::vector<RawAnswer> answers;
  std::size_t at = 0;
  while (at < raw.size()) {
    const std::size_t headEnd = raw.find("\r\n\r\n", at);
    // An unfinished head or a different start ends the reading; the answers found before it are
    // still returned.
    if (headEnd == std::string::npos || raw.compare(at, 9, "HTTP/1.1 ") != 0) break;
    RawAnswer answer;
    answer.Status = std::atoi(raw.c_str() + at + 9);
    std::size_t line = raw.find("\r\n", at) + 2;
    // The last header's line end is the first half of the blank-line mark, so the bound lies two
    // past headEnd.
    while (line < headEnd + 2) {
      const std::size_t end = raw.find("\r\n", line);
      const std::string text = raw.substr(line, end - line);
      const std::size_t colon = text.find(':');
      if (colon != std::string::npos) {
        std::string name = text.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t value = colon + 1;
        while (value < text.size() && text[value] == ' ') ++value;
        answer.Headers[name] = text.substr(value);
      }
      line = end + 2;
    }
    at = headEnd + 4;
    // A HEAD answer may state a length without a body; using it would swallow the next answer.
    if (headOnly) {
    } else if (answer.Header("transfer-encoding") == "chunked") {
      while (at < raw.size()) {
        const std::size_t sizeEnd = raw.find("\r\n", at);
        if (sizeEnd == std::string::npos) return answers;
        // Sizes are hexadecimal: "1a" means 26 bytes, and `at` then moves 28, past the closing
        // line end.
        const std::size_t size = std::strtoul(raw.substr(at, sizeEnd - at).c_str(), nullptr, 16);
        at = sizeEnd + 2;
        if (size == 0) {
          at = raw.find("\r\n", at) + 2;  // no trailers are sent
          break;
        }
        answer.Body += raw.substr(at, size);
        at += size + 2;
      }
    } else {
      const std::size_t length = std::strtoul(answer.Header("content-length").c_str(), nullptr, 10);
      answer.Body = raw.substr(at, length);
      at += length;
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

}  // namespace servetest
