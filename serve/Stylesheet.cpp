// The one stylesheet of qel serve. On a narrow screen (a phone) a table of
// records shows each record as a card, each cell under its column's
// heading; the headings come from the table's columns (TableColumns.h),
// so that a card and a wide table name a field alike.
#include <string>

#include "serve/Html.h"
#include "serve/PageParts.h"
#include "serve/TableColumns.h"
#include "tools/DataSetFiles.h"

namespace serve {

namespace {

// The td::before rule here only styles a card's label; the label appears through the content that
// CardLabels adds. The 40em limit must stay equal to the one in CardLabels, or cards and labels
// would switch at different widths. An empty cell is hidden whole, so no heading stands there
// without a value.
constexpr std::string_view kRules = R"css(body{font-family:system-ui,sans-serif;margin:0;color:#111;background:#fff;line-height:1.4}
header{background:#234;color:#fff;padding:.5em 1em;display:flex;flex-wrap:wrap;gap:.5em 1.5em;align-items:center}
header a{color:#fff}.site{font-weight:bold;font-size:1.2em;text-decoration:none}
.find input{width:12em;max-width:60vw}
main{padding:0 1em 2em;max-width:60em}
h1{font-size:1.4em}
table{border-collapse:collapse;margin:.5em 0;display:block;overflow-x:auto}
th,td{border:1px solid #bbb;padding:.2em .5em;text-align:left;vertical-align:top;white-space:pre-wrap;overflow-wrap:anywhere}
th{background:#eee}th a{color:inherit}
dl.record{display:grid;grid-template-columns:max-content 1fr;gap:.15em 1em;margin:0}
dl.record dt{font-weight:bold;grid-column:1}
dl.record dd{grid-column:2;margin:0;white-space:pre-wrap;overflow-wrap:anywhere;font-family:monospace;min-height:1.2em}
.note{color:#555}
nav.pages,nav.record{margin:.5em 0;display:flex;flex-wrap:wrap;gap:.25em 1em}
.button{display:inline-block;padding:.15em .8em;border:1px solid #234;border-radius:3px;background:#eef;color:#123;text-decoration:none}
ul.choices{columns:14em;padding-left:1.2em}
@media (max-width:40em){
main{padding:0 .6em 1.5em}
table.records,table.records tbody,table.records tr,table.records td{display:block}
table.records thead tr{display:flex;flex-wrap:wrap;gap:.2em .8em}
table.records th{border:none;background:none;padding:0}
table.records tbody tr{border:1px solid #bbb;border-radius:4px;margin:.6em 0;padding:.3em .6em}
table.records td{border:none;padding:.05em 0}
table.records td:empty{display:none}
table.records td::before{font-weight:bold;font-size:.85em;color:#444}
dl.record{grid-template-columns:minmax(6em,max-content) 1fr;gap:.15em .6em}
}
@media print{header,nav,.noprint{display:none}main{padding:0;max-width:none}body{font-size:10pt}
@page{size:auto;margin:12mm}}
)css";

// A CSS string holding `text`.
std::string CssString(std::string_view text) {
  std::string quoted = "\"";
  // A bare quote would end the CSS string and a backslash would start an escape, so each gets a
  // backslash before it. A line break is passed through unchanged, so the text must hold none.
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Labels are tied to cells by position: nth-child counts from 1, so columns[4], the building, is
// labelled by td:nth-child(5). A table must therefore carry the database's Word as a class and
// keep its cells in TableColumns order.
std::string CardLabels() {
  std::string rules = "@media (max-width:40em){\n";
  for (const records::DatabaseLayout* db : tools::Databases()) {
    const auto label = [&](std::size_t column, std::string_view name) {
      rules += "table." + db->Word + " td:nth-child(" + std::to_string(column) + ")::before{content:" +
               CssString(std::string(name) + ": ") + "}\n";
    };
    const std::vector<TableColumn>& columns = TableColumns(*db);
    for (std::size_t i = 0; i < columns.size(); ++i) label(i + 1, columns[i].Field->Name);
    // The place after the last column: with six columns td:nth-child(7), which matches nothing in
    // a table without that cell.
    label(columns.size() + 1, kFoundHeading);
  }
  return rules + "}\n";
}

const std::string& Whole() {
  static const std::string whole = std::string(kRules) + CardLabels();
  return whole;
}

}  // namespace

// A view into the static string inside Whole, which must outlive it. It is set during start-up, so
// tools::Databases() has to work before main.
const std::string_view kStylesheet = Whole();

}  // namespace serve
