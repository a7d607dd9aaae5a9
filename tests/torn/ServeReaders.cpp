// qel serve as a reader of the torn-record test: its record pages, its
// search pages, its lists and the report CSV it streams, each fetched over
// HTTP from the real server while the writer rewrites the records. What
// each page shows of a record is taken as that record's text: every
// field of a record page, a CSV line, a search page's row (the summary
// fields, and the searched letter, which the row says the record holds).
// A list shows no record, only the names of a field and how many records
// hold each: a name per record it counts.
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "serve/TableLinks.h"
#include "tests/torn/Readers.h"

namespace torn {

namespace {

// Every text between `open` and the next `close` in `html`, in order.
std::vector<std::string_view> Between(std::string_view html, std::string_view open, std::string_view close) {
  std::vector<std::string_view> found;
  for (std::size_t at = html.find(open); at != std::string_view::npos; at = html.find(open, at)) {
    at += open.size();
    const std::size_t end = html.find(close, at);
    if (end == std::string_view::npos) break;
    found.push_back(html.substr(at, end - at));
    at = end + close.size();
  }
  return found;
}

// `html` without its tags, each cell ended by '|'.
std::string TextOf(std::string_view html) {
  std::string text;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    if (!inTag) text += c;
    if (c == '>') {
      inTag = false;
      if (!text.empty() && text.back() != '|') text += '|';
    }
  }
  return text;
}

// GETs `target`: the body when the status is 200, else the failure in `out`.
bool Fetch(httplib::Client& client, const std::string& target, std::string& body, ReadOut& out) {
  const httplib::Result result = client.Get(target);
  if (!result || result->status != 200) {
    out.Failure = target + ": " + (result ? "status " + std::to_string(result->status) + " " +
                                                result->body.substr(0, 300)
                                          : "no answer");
    return false;
  }
  body = result->body;
  return true;
}

httplib::Client ClientOf(const Site& site) {
  httplib::Client client("127.0.0.1", site.ServePort);
  client.set_keep_alive(true);
  client.set_read_timeout(120, 0);
  return client;
}

// The page of every record, one by one: its form fields.
Reader RecordPages() {
  return {"qel serve's record pages", Covers::kEveryRecordOnce, [](const Site& site) {
            httplib::Client client = ClientOf(site);
            ReadOut out;
            std::string page;
            for (int slot = 1; slot <= site.Records; ++slot) {
              if (!Fetch(client, "/record/hardware/" + std::to_string(slot), page, out)) return out;
              std::string fields;
              for (std::string_view field : Between(page, "<dd>", "</dd>")) fields += std::string(field) + "|";
              out.Records.push_back(fields);
            }
            out.Done = true;
            return out;
          }};
}

// A reader of the one page at `target`: `take` puts out its records and
// says whether the page was whole.
using PageTaker = std::function<bool(const std::string& body, ReadOut& out)>;
Reader OnePage(const char* name, Covers what, const std::string& target, PageTaker take) {
  return {name, what, [target, take](const Site& site) {
            httplib::Client client = ClientOf(site);
            ReadOut out;
            std::string body;
            if (Fetch(client, target, body, out)) out.Done = take(body, out);
            return out;
          }};
}

// The records holding `letter` on the first page of them: each row
// shown, with the letter it was found for. No whole record of the other
// version holds it.
constexpr std::string_view kFound = "</span> found";
Reader SearchPage(const char* name, char letter) {
  return OnePage(name, Covers::kSomeRecordsOnce, std::string("/search?q=") + letter,
                 [letter](const std::string& page, ReadOut& out) {
                   for (std::string_view row : Between(page, "<tr>", "</tr>")) {
                     if (row.find("<td>") == 0) out.Records.push_back(TextOf(row) + " holds " + letter);
                   }
                   // Its first page shows the records each database says
                   // it found, up to a page's rows.
                   std::size_t found = 0;
                   for (std::size_t at = page.find(kFound); at != std::string::npos; at = page.find(kFound, at + 1)) {
                     std::size_t digits = at;
                     while (digits > 0 && std::isdigit(static_cast<unsigned char>(page[digits - 1]))) --digits;
                     found += std::stoul(page.substr(digits, at - digits));
                   }
                   if (out.Records.size() == std::min(found, std::size_t(serve::kRowsPerPage))) return true;
                   out.Failure = std::to_string(out.Records.size()) + " rows shown of " + std::to_string(found) +
                                 " found";
                   return false;
                 });
}

// A list of the records by `field`: its names, each once for every record
// it counts.
Reader ListPage(const char* name, const std::string& field) {
  return OnePage(name, Covers::kEveryRecordCounted, "/list/hardware/" + field,
                 [](const std::string& page, ReadOut& out) {
                   for (std::string_view row : Between(page, "<tr>", "</tr>")) {
                     const std::vector<std::string_view> cells = Between(row, "<td", "</td>");
                     if (cells.size() != 2) continue;  // the column names
                     std::string shown = TextOf(cells[0].substr(cells[0].find('>') + 1));
                     for (char& c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                     const std::string_view count = cells[1].substr(cells[1].find('>') + 1);
                     for (int n = std::stoi(std::string(count)); n > 0; --n) out.Records.push_back(shown);
                   }
                   return true;
                 });
}

// The report of every hardware record as CSV: a line per record after the
// column names.
Reader ReportCsv() {
  return OnePage("qel serve's report CSV", Covers::kEveryRecordOnce, "/report/1.csv",
                 [](const std::string& csv, ReadOut& out) {
                   std::istringstream lines(csv);
                   std::string line;
                   std::getline(lines, line);  // the column names
                   while (std::getline(lines, line)) out.Records.push_back(line);
                   return true;
                 });
}

}  // namespace

std::vector<Reader> ServeReaders() {
  return {
      RecordPages(),
      SearchPage("qel serve's search page for q", 'q'),
      SearchPage("qel serve's search page for z", 'z'),
      ListPage("qel serve's list by department", "department"),
      ListPage("qel serve's list by division", "division"),
      ReportCsv(),
  };
}

}  // namespace torn
