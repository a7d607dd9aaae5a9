// The read-only JSON API of qel serve, under /api/v1/, for scripts and
// other programs: the same data set, login, checks and limits as the pages
// (Server.h), every answer one JSON object (application/json).
//
//   /api/v1/summary             {"site": NAME or null, "software": N, "hardware": N}
//                               (null for a database that is not here)
//   /api/v1/software/CODE       one record: the keys and values of qel export --json
//   /api/v1/hardware/CODE       (CODE percent-encoded, exact, case kept)
//   /api/v1/software?dept=&division=&category=&sort=&page=
//   /api/v1/hardware?dept=&division=&sort=&page=
//                               {"total", "page", "pages", "results": [record, ...]},
//                               kApiPageSize records a page; dept and division
//                               matched as the reports match a typed name,
//                               category 1..8; sort as qel export --order
//                               (code, department, asdp or file; default code)
//   /api/v1/search?q=TEXT&page= {"query", "total", "page", "pages", "results":
//                               [{"database", "found_in", "record"}, ...]},
//                               in the order of qel search (exact codes first)
//
// An error is {"error": "what is wrong"} with its status: 400 for a value
// that cannot be read, 404 for no such record, path, or page past the last.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "serve/HttpDaemon.h"
#include "serve/Pages.h"
#include "serve/SharedSearch.h"

namespace serve {

constexpr int kApiPageSize = 100;
constexpr char kApiSearchPath[] = "/api/v1/search";

// True for every path under /api/: its answers, refusals included, are JSON.
bool IsApiPath(const std::string& path);

// The query names the API path takes (none for a path it does not have).
const std::set<std::string>& ApiQueryNames(const std::string& path);

// {"error": message} with `status`.
Reply ApiError(int status, const std::string& message);

// The answer to an API request that passed RefusalOf, but for the search.
Reply ApiReply(const HttpRequest& request);

// The search's text (code page 437) and page; false with the error to
// answer instead.
bool ApiSearchQuery(const HttpRequest& request, std::string& needle, int& page, Reply& error);
// Page `page` of the records of both databases holding `needle`.
Reply ApiSearchReply(const std::string& needle, int page, const std::vector<SharedSearch::Found>& found);

}  // namespace serve
