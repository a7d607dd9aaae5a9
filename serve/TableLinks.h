// The links of a page that shows a table in pages: the headings that sort
// it (ascending, or the other way round when it is sorted by that column
// already) and the way through its pages (first, previous, next, last,
// "page X of Y"). Every link keeps what selects the rows, and a page link
// keeps the sort; a sort link goes back to the first page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "serve/TableColumns.h"

namespace serve {

// The rows on one page of a table.
constexpr int kRowsPerPage = 500;

struct TableView {
  std::string Path;   // "/report/6"
  std::string Query;  // what selects the rows, encoded ("name=SALES"), or empty
  SortOrder Sort;
  int Page = 1;       // as asked, from 1
};

// Where a page of a table lies. A page asked past the end is the last one
// (PastEnd set, so that the page says so) rather than an empty table.
struct PageSpan {
  int Page = 1;
  int Pages = 1;
  std::size_t First = 0;  // the first row's place
  bool PastEnd = false;
};
PageSpan SpanOf(std::size_t rows, int asked);

// The address of `view` sorted by `sort` at page `page`.
std::string TableHref(const TableView& view, const SortOrder& sort, int page);

// A heading cell that sorts the table by the column `word`.
std::string SortHeading(const TableView& view, std::string_view word, std::string_view labelHtml);

// "N records, page X of Y" and the links to the other pages; a note when
// the page asked lay past the end.
std::string PagerHtml(const TableView& view, const PageSpan& span, std::size_t rows, int asked);

}  // namespace serve
