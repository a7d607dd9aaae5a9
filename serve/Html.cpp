/*
 * Builds the text pieces of a page: escaping, percent-encoding and the frame around a finished
 * body. Record text is converted to UTF-8 before it is escaped. PageHtml escapes the title and the
 * search text itself but inserts the site name and the body as they come, so its callers must pass
 * those as finished HTML.
 */
#include "serve/Html.h"

#include "platform/Cp437Text.h"

namespace serve {

std::string Escape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // One pass over the input, so the ampersand of a reference just written is not escaped again.
  // Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string FieldHtml(std::string_view cp437) { return Escape(platform::Cp437ToUtf8(cp437)); }

std::string QueryValue(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte such as 0xE9 shifts to 14 and gives %E9; a negative char would index
  // outside kHex.
  for (unsigned char c : utf8) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string PageHtml(std::string_view title, std::string_view siteHtml, std::string_view body,
                     std::string_view searched) {
  std::string page;
  page.reserve(body.size() + 1024);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  page += Escape(title);
  // No link to the icon: the browser asks for /favicon.ico by itself, and
  // the policy lets a page load nothing but its stylesheet.
  page += " - QEL</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n</head>\n<body>\n"
          "<header><a class=\"site\" href=\"/\">";
  page += siteHtml;
  page += "</a>\n<form class=\"find\" action=\"/search\" method=\"get\" role=\"search\">"
          "<input name=\"q\" maxlength=\"80\" aria-label=\"Search every field\" placeholder=\"Search\" value=\"";
  // Stands inside a double-quoted attribute, which a raw quote would end.
  page += Escape(searched);
  page += "\"><button>Search</button></form>\n"
          "<nav><a href=\"/reports\">Reports</a> <a href=\"/list/software\">Software</a> "
          "<a href=\"/list/hardware\">Hardware</a></nav></header>\n<main>\n<h1>";
  page += Escape(title);
  page += "</h1>\n";
  page += body;
  page += "</main>\n</body>\n</html>\n";
  return page;
}

}  // namespace serve
