// The HTTP answers qel serve makes of its pages and refusals: the headers
// every answer has, and a short body for every refusal (JSON under /api/,
// where a program reads it; HTML elsewhere, where a person does).
#pragma once

#include "serve/HttpDaemon.h"
#include "serve/Pages.h"

namespace serve {

// The answer of a page, with the headers every page has.
HttpAnswer AnswerOf(Reply reply);

// A request refused with `status` (400, 401, 405, 413, 414, 429, 431,
// 503) before its page is made, with the headers that status needs
// (Allow, WWW-Authenticate, Retry-After from `retrySeconds`).
HttpAnswer Refusal(int status, const HttpRequest& request, int retrySeconds = 0);

}  // namespace serve
