// What qel serve writes on standard error while it runs: the access log
// (one line a request, in the common log format web log tools read), the
// failed logins, and warnings. Each line goes out in one write, so that
// lines written by different threads never mix.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace serve {

// Writes `line` and a newline on standard error.
void LogLine(std::string_view line);

// `text` safe in a log line: every byte outside printable ASCII, and the
// quote and backslash, as \xNN, so that no client can forge a line or a
// field (a user name, a target).
std::string LogSafe(std::string_view text);

struct AccessEntry {
  std::string Peer;         // the client's address
  std::string User;         // the user logged in as, empty for none
  std::time_t When = 0;
  std::string RequestLine;  // "GET /search?q=a HTTP/1.1", as sent
  int Status = 0;
  std::int64_t Bytes = -1;  // of the body sent; -1 for none
};

// `HOST - USER [DD/Mon/YYYY:HH:MM:SS +ZZZZ] "REQUEST" STATUS BYTES`, "-"
// for no user and no body, the time in local time.
std::string CommonLogLine(const AccessEntry& entry);

}  // namespace serve
