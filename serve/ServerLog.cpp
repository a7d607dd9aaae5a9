/*
 * Formats access log entries and writes lines to standard error. LogLine writes its text
 * unescaped, so whatever a client sent has to go through LogSafe first, as CommonLogLine does with
 * the peer, the user and the request line.
 */
#include "serve/ServerLog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace serve {

void LogLine(std::string_view line) {
  std::string whole(line);
  whole += '\n';
  std::size_t written = 0;
  while (written < whole.size()) {
    const ssize_t n = write(STDERR_FILENO, whole.data() + written, whole.size() - written);
    // A signal came before anything was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to log: the server goes on
    written += static_cast<std::size_t>(n);
  }
}

std::string LogSafe(std::string_view text) {
  std::string safe;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so that a client's literal \x0A becomes \x5Cx0A and cannot
    // pass for an escaped newline.
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      safe += escaped;
    } else {
      safe += c;
    }
  }
  return safe;
}

std::string CommonLogLine(const AccessEntry& entry) {
  std::tm local{};
  localtime_r(&entry.When, &local);
  // The month in English whatever the locale, as log readers expect it.
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // In minutes: -12600 seconds give -210, written as -0330, the sign apart from the digits.
  const long offset = local.tm_gmtoff / 60;
  char when[64];
  std::snprintf(when, sizeof when, "%02d/%s/%04d:%02d:%02d:%02d %c%02ld%02ld", local.tm_mday,
                kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
  return LogSafe(entry.Peer) + " - " + (entry.User.empty() ? "-" : LogSafe(entry.User)) + " [" + when + "] \"" +
         LogSafe(entry.RequestLine) + "\" " + std::to_string(entry.Status) + " " +
         (entry.Bytes < 0 ? "-" : std::to_string(entry.Bytes));
}

}  // namespace serve
