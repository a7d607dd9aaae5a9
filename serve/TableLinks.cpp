/*
 * SpanOf turns a row count and an asked page into a page that exists, and PagerHtml writes its
 * links from that span. TableHref makes the addresses for headings and page links alike: the query
 * that selects the rows, then the sort, then the page. Its result is already escaped, so the
 * callers put it straight into an attribute.
 */
#include "serve/TableLinks.h"

#include <algorithm>

#include "serve/Html.h"

namespace serve {

PageSpan SpanOf(std::size_t rows, int asked) {
  PageSpan span;
  // Rounds up: 1001 rows give 1500 / 500 = 3 pages, and asking for page 7 then gives page 3 with
  // First 1000. No rows give 0, raised to 1 so that the clamp below has a valid range.
  span.Pages = std::max<int>(1, static_cast<int>((rows + kRowsPerPage - 1) / kRowsPerPage));
  span.Page = std::clamp(asked, 1, span.Pages);
  span.PastEnd = asked > span.Pages;
  span.First = static_cast<std::size_t>(span.Page - 1) * kRowsPerPage;
  return span;
}

std::string TableHref(const TableView& view, const SortOrder& sort, int page) {
  std::string query = view.Query;
  const auto add = [&](const std::string& param) { query += (query.empty() ? "" : "&") + param; };
  if (sort.Sorted()) add("sort=" + QueryValue(sort.Param()));
  // Page 1 is left out, so the first page has the same address with or without a page link.
  if (page > 1) add("page=" + std::to_string(page));
  return Escape(view.Path + (query.empty() ? "" : "?" + query));
}

std::string SortHeading(const TableView& view, std::string_view word, std::string_view labelHtml) {
  const bool current = view.Sort.Word == word;
  // Descending only when the table is now sorted ascending by this very column; another column
  // starts ascending.
  SortOrder next{std::string(word), current && !view.Sort.Descending};
  std::string cell = "<th";
  if (current) cell += view.Sort.Descending ? " aria-sort=\"descending\"" : " aria-sort=\"ascending\"";
  cell += "><a href=\"" + TableHref(view, next, 1) + "\">" + std::string(labelHtml);
  if (current) cell += view.Sort.Descending ? " \xe2\x96\xbc" : " \xe2\x96\xb2";  // ▼ ▲
  return cell + "</a></th>";
}

std::string PagerHtml(const TableView& view, const PageSpan& span, std::size_t rows, int asked) {
  std::string html;
  if (span.PastEnd) {
    html += "<p class=\"note\">There is no page " + std::to_string(asked) + ": the last is page " +
            std::to_string(span.Pages) + ", shown here.</p>\n";
  }
  html += "<nav class=\"pages noprint\" aria-label=\"Pages\"><span><span class=\"count\">" + std::to_string(rows) +
          "</span> records, page " + std::to_string(span.Page) + " of " + std::to_string(span.Pages) +
          (span.Pages > 1 ? ":" : "") + "</span>";
  if (span.Pages > 1) {
    const auto link = [&](int page, const char* text, const char* rel) {
      // A link that leads nowhere becomes plain text: on page 1 of 3, First and Previous.
      if (page == span.Page || page < 1 || page > span.Pages) return " <span>" + std::string(text) + "</span>";
      return " <a href=\"" + TableHref(view, view.Sort, page) + "\"" + (*rel ? " rel=\"" + std::string(rel) + "\"" : "") +
             ">" + text + "</a>";
    };
    html += link(1, "First", "") + link(span.Page - 1, "Previous", "prev") + link(span.Page + 1, "Next", "next") +
            link(span.Pages, "Last", "");
  }
  return html + "</nav>\n";
}

}  // namespace serve
