// The start page, the search and the lists by name.
#include <algorithm>
#include <vector>

#include "reports/Screens.h"
#include "platform/Cp437Text.h"
#include "tools/DataSetFiles.h"
#include "database/ReadPass.h"
#include "tools/RecordText.h"
#include "serve/Html.h"
#include "serve/PageParts.h"
#include "serve/Pages.h"
#include "serve/SharedSearch.h"
#include "serve/SortedWindow.h"

namespace serve {

// The text is escaped here, so callers pass plain text, not markup.
Reply MessagePage(int status, const std::string& title, const std::string& text) {
  Reply reply;
  reply.Status = status;
  reply.Body = PageHtml(title, SiteHtml(), "<p>" + Escape(text) + "</p>\n");
  return reply;
}

Reply StartPage() {
  std::string body = "<table>\n<tr><th>Database</th><th>Records in use</th><th>Lists</th></tr>\n";
  for (const records::DatabaseLayout* db : tools::Databases()) {
    const std::int32_t count = database::CountRecords(*db);
    // The same path that ListPage gives its sort headings, so the two must change together.
    const std::string list = "/list/" + db->Word;
    // A database that cannot be counted keeps its row and its links, with words in place of the
    // number.
    body += "<tr><td>" + Escape(db->Title) + "</td><td class=\"count\">" +
            (count < 0 ? std::string("not here") : std::to_string(count)) + "</td><td><a href=\"" + list +
            "\">every record</a> <a href=\"" + list + "/department\">by department</a> <a href=\"" + list +
            "/division\">by division</a>";
    if (db->HasCategories) body += " <a href=\"" + list + "/category\">by category</a>";
    body += "</td></tr>\n";
  }
  body += "</table>\n<p><a href=\"/reports\">The eight reports</a></p>\n";
  Reply reply;
  reply.Body = PageHtml("RECORDS IN USE", SiteHtml(), body);
  return reply;
}

namespace {

// The hits of one table of the search page: a database's records whose
// code is the text, or its other records holding the text.
struct Section {
  // Points into the vector of hits given to SearchPage, so a section must not outlive it.
  const SharedSearch::Found* Found;
  bool Codes;
  std::vector<std::int32_t> Hits;  // places in Found->Hits, in its order
};

// The rows of `section` at its places first .. first + count - 1, sorted
// as `sort` says.
std::vector<std::int32_t> SectionRows(const Section& section, const SortOrder& sort, std::size_t first,
                                      std::size_t count) {
  const tools::SearchImage& image = *section.Found->Image;
  const TableColumn* column = ColumnNamed(image.Database(), sort.Word);
  // A sort word that is neither a column nor the FOUND IN heading keeps the order of the search,
  // so the slice is copied without rebuilding a record. The caller must keep first + count within
  // Hits.
  if (column == nullptr && sort.Word != kFoundWord) {
    const auto begin = section.Hits.begin() + static_cast<std::ptrdiff_t>(first);
    return {begin, begin + static_cast<std::ptrdiff_t>(count)};
  }
  // Any other order needs the key of every hit in the section, not only of those shown, because
  // the last hit may sort to the top.
  SortedWindow window;
  std::vector<std::uint8_t> record;
  std::string key;
  for (const std::int32_t place : section.Hits) {
    const tools::SearchImage::Hit& hit = section.Found->Hits[static_cast<std::size_t>(place)];
    if (column == nullptr) {  // as the FOUND IN column shows it
      window.Add(section.Codes ? image.Database().CodeIndex().KeyField.Name : image.FieldOf(hit).Name, place);
      continue;
    }
    image.RebuildRecord(hit.Record, record);
    SortKey(*column, record.data(), key);
    window.Add(key, place);
  }
  return window.Rows(first, count, sort.Descending);
}

}  // namespace

// Splits the hits into sections, the exact codes of each database and then the other records of
// each, and numbers the rows through all of them as one list, from which the page is cut. Sorting
// works inside a section and moves no row into another.
Reply SearchPage(const std::string& needle, const std::vector<SharedSearch::Found>& hits_of_each,
                 const TableView& view) {
  std::vector<std::uint8_t> record;
  // A record whose code is the text comes first, as in qel search: a code
  // read off a label by a scanner finds its record at the top.
  std::vector<Section> sections;
  for (const bool codes : {true, false}) {
    for (const SharedSearch::Found& found : hits_of_each) {
      Section section{&found, codes, {}};
      const tools::SearchImage& image = *found.Image;
      const records::Field& code = image.Database().CodeIndex().KeyField;
      for (std::size_t place = 0; place < found.Hits.size(); ++place) {
        image.RebuildRecord(found.Hits[place].Record, record);
        // The first pass takes equal codes and the second all others, so each hit falls in just
        // one section and the total counts it once.
        if ((records::FieldText(record.data(), code) == needle) == codes) {
          section.Hits.push_back(static_cast<std::int32_t>(place));
        }
      }
      sections.push_back(std::move(section));
    }
  }
  std::size_t total = 0;
  for (const Section& section : sections) total += section.Hits.size();
  const PageSpan span = SpanOf(total, view.Page);
  std::string body = PagerHtml(view, span, total, view.Page);
  // Each section shows its rows that lie on this page.
  std::size_t before = 0;
  for (const Section& section : sections) {
    const tools::SearchImage& image = *section.Found->Image;
    const records::DatabaseLayout& db = image.Database();
    const std::size_t size = section.Hits.size();
    // Cuts the page's span to this section and makes it relative to the section's start. With
    // sections of 3 and 10 rows and a span from 5, the first gets 3 to 3, so no rows, and the
    // second starts at clamp(5, 3, 13) - 3 = 2.
    const std::size_t first = std::clamp(span.First, before, before + size) - before;
    const std::size_t end = std::clamp(span.First + kRowsPerPage, before, before + size) - before;
    // Moved on only after both clamps, which need the place where this section starts.
    before += size;
    std::string rows;
    for (const std::int32_t place : SectionRows(section, view.Sort, first, end - first)) {
      const tools::SearchImage::Hit& hit = section.Found->Hits[static_cast<std::size_t>(place)];
      image.RebuildRecord(hit.Record, record);
      rows += SummaryRow(db, image.Slot(hit.Record), record.data(),
                         Escape(section.Codes ? db.CodeIndex().KeyField.Name : image.FieldOf(hit).Name));
    }
    if (section.Codes) {
      // An exact code section with no rows on this page is left out, heading and all; the other
      // sections show their heading and count on every page.
      if (!rows.empty()) {
        body += "<h2>" + Escape(db.ListingTitle) + ": the code " + FieldHtml(needle) + "</h2>\n" +
                RecordTable(db, view, rows, true);
      }
      continue;
    }
    // The count is of all the database's hits, on whatever page, including those listed under the
    // code heading.
    body += "<h2>" + Escape(db.ListingTitle) + ": <span class=\"count\">" + std::to_string(section.Found->Hits.size()) +
            "</span> found</h2>\n";
    if (!rows.empty()) body += RecordTable(db, view, rows, true);
  }
  if (span.Pages > 1) body += PagerHtml(view, span, total, view.Page);
  Reply reply;
  const std::string text = platform::Cp437ToUtf8(needle);
  reply.Body = PageHtml("SEARCH: " + text, SiteHtml(), body, text);
  return reply;
}

// Takes the groups of one field with their counts, puts them in the order asked, and links each to
// the report of its records.
Reply ListPage(const records::DatabaseLayout& db, Grouping grouping, const SortOrder& asked) {
  const char* what = grouping == Grouping::kDepartment ? "department"
                     : grouping == Grouping::kDivision ? "division"
                                                       : "category";
  std::vector<Group> groups = GroupsOf(db, grouping);
  SortOrder sort = asked;
  // Only the name and the count can be sorted by here. Any other word becomes the name, ascending:
  // a descending sort by code does not turn the names around.
  if (sort.Word != kRecordsWord) sort = {std::string(kNameWord), sort.Descending && sort.Word == kNameWord};
  if (sort.Word == kRecordsWord) {
    // Stable, so groups with equal counts stay in the order GroupsOf gave them. The name order has
    // no sort of its own and rests on GroupsOf entirely.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.Count < b.Count; });
  }
  // Reversing turns ties around too: A 5, B 2, C 5 is B, A, C ascending and C, A, B descending.
  if (sort.Descending) std::reverse(groups.begin(), groups.end());
  const TableView view{"/list/" + db.Word + "/" + what, "", sort, 1};
  const std::string nameHeading = grouping == Grouping::kCategory
                                      ? std::string("CATEGORY")
                                      : std::string(FieldNamed(db, grouping == Grouping::kDivision ? "DIVISION" : "DEPT").Name);
  std::string body = "<table class=\"groups\">\n<thead><tr>" + SortHeading(view, kNameWord, Escape(nameHeading)) +
                     SortHeading(view, kRecordsWord, "Records") + "</tr></thead>\n<tbody>\n";
  // For either database the division report is numbered one above the department report.
  // Categories do not use this number; they link to report 8.
  const int report = DepartmentReport(db) + (grouping == Grouping::kDivision ? 1 : 0);
  for (const Group& group : groups) {
    std::string cell;
    if (grouping == Grouping::kCategory) {
      const char* name = reports::CategoryNameFor(group.Category);
      const std::string number = std::to_string(group.Category);
      // A category number without a name is shown as plain text, with no link to a report.
      cell = *name ? "<a href=\"/report/8?category=" + number + "\">" + Escape(number + " " + name) + "</a>"
                   : Escape("(none) " + number);
    } else {
      // The name is converted to UTF-8 before it is encoded for the address. An empty name gets a
      // visible word, since a link without text could not be seen or followed.
      cell = "<a href=\"/report/" + std::to_string(report) + "?name=" +
             QueryValue(platform::Cp437ToUtf8(group.Name)) + "\">" +
             (group.Name.empty() ? "(empty)" : FieldHtml(group.Name)) + "</a>";
    }
    body += "<tr><td>" + cell + "</td><td class=\"count\">" + std::to_string(group.Count) + "</td></tr>\n";
  }
  body += "</tbody></table>\n";
  std::string title = db.ListingTitle + " BY ";
  // Shifts each letter to its capital, d to D. This holds for a to z alone, so the words in what
  // must stay lower case and without spaces.
  for (const char* c = what; *c; ++c) title += static_cast<char>(*c - 'a' + 'A');
  Reply reply;
  reply.Body = PageHtml(title, SiteHtml(), body);
  return reply;
}

}  // namespace serve
