// What a request may ask and which page answers it. The checks are those
// Server.h lists; they are cheap and run before any page is made.
#pragma once

#include <string>

#include "serve/HttpDaemon.h"
#include "serve/Pages.h"

namespace serve {

// The status a request is refused with before its page is made (405, 431,
// 400, 414, 413), or 0 when it may go on. The login is checked apart.
int RefusalOf(const HttpRequest& request);

// The Basic credentials of an Authorization header, when it has some.
bool Credentials(const std::string& header, std::string& name, std::string& password);

// The text of a search (/search?q=TEXT) as code page 437; false when it
// cannot be read.
bool SearchText(const HttpRequest& request, std::string& needle);

// The page and the sort of a search's results (and what links to other
// pages of them keep); false when either cannot be read.
bool SearchView(const HttpRequest& request, TableView& view);

// The page of a request that passed RefusalOf, but for the search (which
// SharedSearch answers).
Reply Route(const HttpRequest& request);

}  // namespace serve
