// Range requests (RFC 9110 section 14): a client resuming a download asks
// for the bytes it lacks. An answer held whole is cut to one asked range
// (206, Content-Range); a range wholly past the end is 416; anything else
// (several ranges, a unit other than bytes, a malformed header, an
// If-Range, which no answer here can match as it carries no validator, a
// body made as it is sent) gets the whole body with its own status, as the
// standard lets a server do.
#pragma once

#include <cstddef>
#include <string>

#include "serve/HttpDaemon.h"

namespace serve {

struct ByteRange {
  std::size_t First = 0;
  std::size_t Last = 0;  // included
};

enum class RangeFit { kWhole, kPart, kPastTheEnd };

// What the Range header `header` asks of a body of `size` bytes.
RangeFit FitRange(const std::string& header, std::size_t size, ByteRange& range);

// Cuts `answer` to what `request` asks, as above.
void AnswerRange(const HttpRequest& request, HttpAnswer& answer);

}  // namespace serve
