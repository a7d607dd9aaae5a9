// The pieces every page of qel serve is made of: text made safe for HTML,
// record text (code page 437) shown as UTF-8, links with encoded query
// values, and the page frame with its one stylesheet.
#pragma once

#include <string>
#include <string_view>

namespace serve {

// `utf8` with & < > " ' written as character references: safe as element
// text and as a quoted attribute value.
std::string Escape(std::string_view utf8);

// A record's field text (code page 437) as escaped UTF-8.
std::string FieldHtml(std::string_view cp437);

// `utf8` percent-encoded for a query value (every byte but A-Z a-z 0-9 - . _ ~).
std::string QueryValue(std::string_view utf8);

// A whole page: the site name in the header, the search box (holding
// `searched`, UTF-8), the navigation, `body` (HTML).
std::string PageHtml(std::string_view title, std::string_view siteHtml, std::string_view body,
                     std::string_view searched = {});

// The stylesheet every page links to as /style.css (Stylesheet.cpp).
extern const std::string_view kStylesheet;

}  // namespace serve
