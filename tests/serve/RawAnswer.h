// HTTP answers as they came over one connection, read apart: the tests
// that send raw requests (several at once, half-closed, with odd headers)
// check each answer's status, headers and body.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace servetest {

struct RawAnswer {
  int Status = 0;
  std::map<std::string, std::string> Headers;  // names in lower case
  std::string Body;
  std::string Header(const std::string& lowerName) const {
    const auto found = Headers.find(lowerName);
    return found != Headers.end() ? found->second : "";
  }
};

// Every whole answer in `raw`, in order, each body by its Content-Length
// or its chunks; `headOnly` for answers to HEAD (no body whatever the
// length says).
std::vector<RawAnswer> ReadAnswers(const std::string& raw, bool headOnly = false);

}  // namespace servetest
