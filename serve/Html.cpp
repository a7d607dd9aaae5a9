#include "serve/Html.h"

#include "platform/Cp437Text.h"

namespace serve {

std::string Escape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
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

std::string PageHtml(std::string_view title, std::string_view siteHtml, std::string_view body) {
  std::string page;
  page.reserve(body.size() + 1024);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  page += Escape(title);
  page += " - QEL</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n</head>\n<body>\n"
          "<header><a class=\"site\" href=\"/\">";
  page += siteHtml;
  page += "</a>\n<form class=\"find\" action=\"/search\" method=\"get\" role=\"search\">"
          "<input name=\"q\" maxlength=\"80\" aria-label=\"Search every field\" placeholder=\"Search\">"
          "<button>Search</button></form>\n"
          "<nav><a href=\"/reports\">Reports</a> <a href=\"/list/software/department\">Software</a> "
          "<a href=\"/list/hardware/department\">Hardware</a></nav></header>\n<main>\n<h1>";
  page += Escape(title);
  page += "</h1>\n";
  page += body;
  page += "</main>\n</body>\n</html>\n";
  return page;
}

const std::string_view kStylesheet = R"css(body{font-family:system-ui,sans-serif;margin:0;color:#111;background:#fff;line-height:1.4}
header{background:#234;color:#fff;padding:.5em 1em;display:flex;flex-wrap:wrap;gap:.5em 1.5em;align-items:center}
header a{color:#fff}.site{font-weight:bold;font-size:1.2em;text-decoration:none}
.find input{width:12em;max-width:60vw}
main{padding:0 1em 2em;max-width:60em}
h1{font-size:1.4em}
table{border-collapse:collapse;margin:.5em 0;display:block;overflow-x:auto}
th,td{border:1px solid #bbb;padding:.2em .5em;text-align:left;vertical-align:top;white-space:pre-wrap}
th{background:#eee}
dl.record{display:grid;grid-template-columns:max-content 1fr;gap:.15em 1em;margin:0}
dl.record dt{font-weight:bold}dl.record dd{margin:0;white-space:pre-wrap;font-family:monospace;min-height:1.2em}
.note{color:#555}
@media print{header,nav,.noprint{display:none}main{padding:0;max-width:none}body{font-size:10pt}
@page{size:auto;margin:12mm}}
)css";

}  // namespace serve
