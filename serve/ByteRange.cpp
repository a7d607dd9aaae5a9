/*
 * Cuts a finished answer down to the one byte range a request asks for. AnswerRange picks out the
 * answers that can be cut, FitRange judges the header against the body's size, and the answer then
 * stays whole, becomes a 206 with the part, or becomes a 416 with a short error body. FitRange
 * sets the range only when it returns kPart.
 */
#include "serve/ByteRange.h"

#include <strings.h>

namespace serve {

namespace {

// A decimal number of at most 18 digits (no overflow); false for anything else.
bool Decimal(const std::string& text, std::size_t& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

// Header names are compared without regard to case; value is left as it was when there is no such
// header.
bool HeaderNamed(const HttpAnswer& answer, const char* name, std::string& value) {
  for (const auto& [key, text] : answer.Headers) {
    if (strcasecmp(key.c_str(), name) == 0) {
      value = text;
      return true;
    }
  }
  return false;
}

}  // namespace

RangeFit FitRange(const std::string& header, std::size_t size, ByteRange& range) {
  if (header.size() < 6 || strncasecmp(header.c_str(), "bytes=", 6) != 0) return RangeFit::kWhole;
  std::string asked = header.substr(6);
  while (!asked.empty() && (asked.front() == ' ' || asked.front() == '\t')) asked.erase(0, 1);
  while (!asked.empty() && (asked.back() == ' ' || asked.back() == '\t')) asked.pop_back();
  const std::size_t dash = asked.find('-');
  if (dash == std::string::npos || asked.find(',') != std::string::npos) return RangeFit::kWhole;
  const std::string first = asked.substr(0, dash);
  const std::string last = asked.substr(dash + 1);
  std::size_t a = 0, b = 0;
  if (first.empty()) {  // the last `b` bytes
    if (!Decimal(last, b)) return RangeFit::kWhole;
    if (b == 0 || size == 0) return RangeFit::kPastTheEnd;
    // Of 1000 bytes, -200 gives 800 to 999, and -5000 gives the whole, 0 to 999.
    range = {b >= size ? 0 : size - b, size - 1};
    return RangeFit::kPart;
  }
  if (!Decimal(first, a)) return RangeFit::kWhole;
  if (last.empty()) {
    b = size == 0 ? 0 : size - 1;
  } else if (!Decimal(last, b) || b < a) {
    return RangeFit::kWhole;
  }
  // Must come before the end is cut to size - 1, which would wrap around for an empty body. Of
  // 1000 bytes, 900-2000 gives 900 to 999, and 1000- is past the end.
  if (a >= size) return RangeFit::kPastTheEnd;
  range = {a, b >= size ? size - 1 : b};
  return RangeFit::kPart;
}

void AnswerRange(const HttpRequest& request, HttpAnswer& answer) {
  if (answer.Stream || answer.Status != 200) return;
  answer.Headers.emplace_back("Accept-Ranges", "bytes");
  if (request.Range.empty() || request.HasIfRange) return;
  const std::string& body = answer.SharedBody ? *answer.SharedBody : answer.Body;
  ByteRange range;
  const RangeFit fit = FitRange(request.Range, body.size(), range);
  if (fit == RangeFit::kWhole) return;
  const std::string size = std::to_string(body.size());
  if (fit == RangeFit::kPastTheEnd) {
    std::string type;
    HeaderNamed(answer, "Content-Type", type);
    answer.Status = 416;
    // A shared body is taken before Body, so it must be let go for the error text to count.
    answer.SharedBody.reset();
    answer.Body = type.rfind("application/json", 0) == 0
                      ? "{\"error\":\"the range asked is past the end, " + size + " bytes\"}\n"
                      : "<!DOCTYPE html>\n<title>Range not satisfiable</title>\n<p>The range asked is past the end, " +
                            size + " bytes.</p>\n";
    answer.Headers.emplace_back("Content-Range", "bytes */" + size);
    return;
  }
  // Copied out before the reset, because body may refer to the shared body. Last is included,
  // hence the 1 added.
  std::string part = body.substr(range.First, range.Last - range.First + 1);
  answer.SharedBody.reset();
  answer.Body = std::move(part);
  answer.Status = 206;
  answer.Headers.emplace_back("Content-Range",
                              "bytes " + std::to_string(range.First) + "-" + std::to_string(range.Last) + "/" + size);
}

}  // namespace serve
