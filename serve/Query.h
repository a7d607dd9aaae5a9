// Reading a request's query values as the pages and the API take them: each
// value at most kMaxValue bytes of UTF-8 that code page 437 can hold, no
// control character; numbers plain decimal within their range.
#pragma once

#include <string>

#include "serve/HttpDaemon.h"

namespace serve {

// A query value as code page 437; false when it is too long, is not UTF-8
// code page 437 can hold, or holds a control character.
bool QueryText(const std::string& utf8, std::string& cp437);

// `text` as a number within low..high; false for anything else (a sign,
// spaces, more than nine digits).
bool Number(const std::string& text, int low, int high, int& value);

bool HasParam(const HttpRequest& request, const std::string& name);
// The value of the query name `name`, empty when the request has none.
std::string ParamValue(const HttpRequest& request, const std::string& name);

}  // namespace serve
