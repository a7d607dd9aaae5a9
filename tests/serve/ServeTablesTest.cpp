// qel serve's tables over more records than a page holds: every sort and
// every page checked against what qel export and qel search put out over
// the same data set, and the links that lead through them.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/qel/QelRun.h"
#include "tests/serve/ServeFixture.h"

namespace servetest {
namespace {

using Json = nlohmann::json;

// Starts the server over a directory holding 1300 software and 40 hardware records and compares
// its pages with what the qel command prints for the same directory. The expected orders are
// worked out here from exported JSON, then re-sorted or reversed. The actual orders come from
// walking a list page by page and collecting the linked codes. The data set has to be written
// before a test starts its ServeProcess or runs qel, which the fixture's set-up sees to. Beyond
// order, the tests check the links, headings, refusals, PDF and icon the server sends.
constexpr int kSoftware = 1300;  // three pages of 500
constexpr int kHardware = 40;

// The records of `db` as qel export --json puts them out in `order`.
std::vector<Json> Exported(const std::string& dir, const std::string& db, const std::string& order) {
  // The output is read as one JSON object per line. A line that is not JSON makes Json::parse
  // throw, which fails the calling test rather than dropping a record.
  const auto run = qeltest::Qel(dir, {"export", "--db", db, "--order", order, "--json"});
  std::vector<Json> records;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) records.push_back(Json::parse(line));
  return records;
}

std::string Upper(std::string text) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char above 127 can be.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The codes of `records`, sorted by the field `name` upper-cased (equal
// ones kept in their order), or that order turned round.
std::vector<std::string> CodesSortedBy(std::vector<Json> records, const std::string& code, const std::string& name,
                                       bool descending) {
  // With an empty name the records keep the order they came in. Callers use this for the code and
  // department orders, where the export has already done the sorting.
  if (!name.empty()) {
    // Stability matters because many records share a room or a title: equal ones must stay in
    // export order to match the server. Each record must hold the field as a string, since the
    // const operator[] has no defined result for a missing key.
    std::stable_sort(records.begin(), records.end(), [&](const Json& a, const Json& b) {
      return Upper(a[name].get<std::string>()) < Upper(b[name].get<std::string>());
    });
  }
  std::vector<std::string> codes;
  for (const Json& record : records) codes.push_back(record[code].get<std::string>());
  // The finished list is reversed as a whole, so ties turn round too. If A and B share room 1 and
  // C is in room 2, ascending gives A B C and descending gives C B A, not C A B.
  if (descending) std::reverse(codes.begin(), codes.end());
  return codes;
}

// "page X of Y" of a table page: {X, Y}, {0, 0} when it has none.
std::pair<int, int> PageOf(const std::string& html) {
  std::smatch m;
  static const std::regex kPage("records, page ([0-9]+) of ([0-9]+)");
  // The pair {0, 0} matches no real page, so a caller that compares the page number reports a page
  // without this line as a failure.
  if (!std::regex_search(html, m, kPage)) return {0, 0};
  return {std::stoi(m[1]), std::stoi(m[2])};
}

// The codes of every page of `target`, page after page.
std::vector<std::string> CodesOfEveryPage(ServeProcess& server, const std::string& target) {
  std::vector<std::string> codes;
  // The page number joins an existing query with & and starts one with ? otherwise: /list/software
  // becomes /list/software?page=2, while /search?q=ferngrove becomes /search?q=ferngrove&page=2.
  const std::string more = target + (target.find('?') == std::string::npos ? "?" : "&") + "page=";
  // The count starts at 1 so that the first request is made; after that each answer supplies it.
  // If an answer has no page line the count becomes 0 and the loop ends, with the check on the
  // shown page having failed.
  for (int page = 1, pages = 1; page <= pages; ++page) {
    // Page 1 is asked for without a page parameter, so the plain address is tested as the first
    // page.
    auto answer = server.Get(page == 1 ? target : more + std::to_string(page));
    if (!answer || answer->status != 200) {
      // ASSERT macros cannot be used in a function that returns a value, so the failure is
      // recorded and the codes gathered so far are returned.
      ADD_FAILURE() << target << " page " << page;
      return codes;
    }
    const auto [shown, count] = PageOf(answer->body);
    EXPECT_EQ(shown, page) << target;
    pages = count;
    const std::vector<std::string> here = LinkedCodes(answer->body);
    EXPECT_LE(here.size(), 500u) << target;
    codes.insert(codes.end(), here.begin(), here.end());
  }
  return codes;
}

class ServeTablesTest : public ServeTest {
 protected:
  void SetUp() override {
    // The base class's set-up runs first, and the long data set then goes into dir_ before the
    // test body starts a server there.
    ServeTest::SetUp();
    WriteLongSet(dir_, kSoftware, kHardware);
  }
};

TEST_F(ServeTablesTest, EveryRecordListSortsByEachColumnAsExportOrdersThem) {
  ServeProcess server(dir_, "127.0.0.1");
  // A port of 0 is taken to mean that the server did not come up. The test stops here and shows
  // the server's first output line, as the requests below would all fail.
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  const std::vector<Json> byFile = Exported(dir_, "software", "file");
  // Guards the comparisons below: if the export came back empty, an empty list from the server
  // would match it.
  ASSERT_EQ(byFile.size(), static_cast<std::size_t>(kSoftware));
  const std::vector<Json> byCode = Exported(dir_, "software", "code");
  const std::vector<Json> byDept = Exported(dir_, "software", "department");
  const std::string code = "DEPT SER NUM";
  struct Case {
    std::string sort;
    std::vector<std::string> codes;
  };
  // The first two cases expect the same list, so a list without a sort parameter must be in code
  // order. The department cases take the exporter's own order, and the remaining columns are
  // sorted here from file order, so records with equal values are expected in file order, or in
  // reverse file order when the sort descends.
  const Case cases[] = {
      {"", CodesSortedBy(byCode, code, "", false)},
      {"code", CodesSortedBy(byCode, code, "", false)},
      {"-code", CodesSortedBy(byCode, code, "", true)},
      {"dept", CodesSortedBy(byDept, code, "", false)},
      {"-dept", CodesSortedBy(byDept, code, "", true)},
      {"room", CodesSortedBy(byFile, code, "ROOM NUMBER", false)},
      {"-room", CodesSortedBy(byFile, code, "ROOM NUMBER", true)},
      {"item", CodesSortedBy(byFile, code, "SOFTWARE TITLE", false)},
      {"-division", CodesSortedBy(byFile, code, "DIVISION", true)},
      {"building", CodesSortedBy(byFile, code, "BUILDING NUMBER", false)},
  };
  for (const Case& c : cases) {
    const std::string target = "/list/software" + (c.sort.empty() ? "" : "?sort=" + c.sort);
    EXPECT_EQ(CodesOfEveryPage(server, target), c.codes) << target;
  }
  // Forty records fit on one page, so this also covers a table that must still say page 1 of 1.
  // The hardware records keep their code under another field name.
  const std::vector<Json> hardware = Exported(dir_, "hardware", "file");
  EXPECT_EQ(CodesOfEveryPage(server, "/list/hardware?sort=-room"),
            CodesSortedBy(hardware, "PLANT PROPERTY NUMBER", "ROOM NUMBER", true));
}

TEST_F(ServeTablesTest, PagesLinkToEachOtherKeepingTheSortAndAPagePastTheEndIsTheLast) {
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  auto middle = server.Get("/list/software?sort=-room&page=2");
  ASSERT_TRUE(middle);
  // 1300 records at 500 a page fill two pages and leave 300 for a third.
  EXPECT_EQ(PageOf(middle->body), std::make_pair(2, 3));
  EXPECT_NE(middle->body.find("<span class=\"count\">" + std::to_string(kSoftware) + "</span> records"), std::string::npos);
  // Links to the first page carry no page parameter, so First and Previous on page 2 share an
  // address. Next and Last both lead to page 3. The ampersands are looked for as &amp; because the
  // links are matched as raw HTML.
  for (const char* link : {"<a href=\"/list/software?sort=-room\">First</a>",
                           "<a href=\"/list/software?sort=-room\" rel=\"prev\">Previous</a>",
                           "<a href=\"/list/software?sort=-room&amp;page=3\" rel=\"next\">Next</a>",
                           "<a href=\"/list/software?sort=-room&amp;page=3\">Last</a>",
                           // the sorted column's heading turns the order round, another sorts by itself
                           "<th aria-sort=\"descending\"><a href=\"/list/software?sort=room\">ROOM NUMBER",
                           "<th><a href=\"/list/software?sort=dept\">DEPT</a></th>"}) {
    EXPECT_NE(middle->body.find(link), std::string::npos) << link;
  }
  auto last = server.Get("/list/software?sort=-room&page=3");
  auto past = server.Get("/list/software?sort=-room&page=99");
  ASSERT_TRUE(last && past);
  EXPECT_EQ(past->status, 200);
  EXPECT_EQ(PageOf(past->body), std::make_pair(3, 3));
  // A page number past the end must show the same records as the last page. The size check on the
  // next line rules out a match between two empty lists: 1300 less two full pages leaves 300.
  EXPECT_EQ(LinkedCodes(past->body), LinkedCodes(last->body));
  EXPECT_EQ(LinkedCodes(last->body).size(), static_cast<std::size_t>(kSoftware - 1000));
  // The notice must appear for page 99 and be absent from the real last page, although both show
  // the same records.
  EXPECT_NE(past->body.find("There is no page 99"), std::string::npos);
  EXPECT_EQ(last->body.find("There is no page"), std::string::npos);
  // Each of these must be refused with 400, not quietly ignored: an unknown sort column, page 0, a
  // page that is not a number, an unknown parameter, and a page number on the list of departments.
  for (const char* bad : {"/list/software?sort=nothing", "/list/software?page=0", "/list/software?page=x",
                          "/list/software?order=room", "/list/software/department?page=2"}) {
    auto refused = server.Get(bad);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << bad;
  }
}

TEST_F(ServeTablesTest, SearchResultsArePagedWithoutACapAndSortedWithinEachDatabase) {
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  // Every record holds the text: the pages together are qel search's hits.
  const auto run = qeltest::Qel(dir_, {"search", "ferngrove"});
  std::vector<std::string> searched;
  // A hit line is a lower-case word, two blanks, a code without blanks, two blanks and the rest.
  // Lines of any other shape are skipped, and the count check below catches a hit lost that way.
  static const std::regex kLine("[a-z]+  ([^ ]+)  .*");
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, kLine)) searched.push_back(m[1]);
  }
  // 1300 and 40 make 1340 hits, which need three pages at 500 each, so a server that stopped after
  // one or two pages would fail the comparison below.
  ASSERT_EQ(searched.size(), static_cast<std::size_t>(kSoftware + kHardware));
  EXPECT_EQ(CodesOfEveryPage(server, "/search?q=ferngrove"), searched);

  std::vector<std::string> byDept = CodesSortedBy(Exported(dir_, "software", "department"), "DEPT SER NUM", "", false);
  const std::vector<std::string> hardware =
      CodesSortedBy(Exported(dir_, "hardware", "department"), "PLANT PROPERTY NUMBER", "", false);
  // With a sort, the databases are not merged: the software records come first in department
  // order, then the hardware records in theirs.
  byDept.insert(byDept.end(), hardware.begin(), hardware.end());
  EXPECT_EQ(CodesOfEveryPage(server, "/search?q=ferngrove&sort=dept"), byDept);

  // The box keeps what was searched for; the links keep it too.
  auto page = server.Get("/search?q=Fern%22grove%3C&page=1");
  ASSERT_TRUE(page);
  // The %22 and %3C in the query decode to a quote and a less-than sign. They must come back as
  // &quot; and &lt;, because a bare quote would end the value attribute early.
  EXPECT_NE(page->body.find("name=\"q\" maxlength=\"80\" aria-label=\"Search every field\" placeholder=\"Search\" "
                            "value=\"Fern&quot;grove&lt;\""),
            std::string::npos);
  auto second = server.Get("/search?q=ferngrove&sort=-room&page=2");
  ASSERT_TRUE(second);
  EXPECT_NE(second->body.find("href=\"/search?q=ferngrove&amp;sort=-room&amp;page=3\" rel=\"next\""),
            std::string::npos);
}

TEST_F(ServeTablesTest, ReportPagesSortTheRecordsTheReportPrints) {
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  std::vector<Json> sales;
  for (const Json& record : Exported(dir_, "software", "file")) {
    // The comparison is made in upper case so that a department stored as sales counts as well.
    // The chosen records stay in file order, which is the order expected of the report when no
    // sort is given.
    if (Upper(record["DEPT"].get<std::string>()) == "SALES") sales.push_back(record);
  }
  ASSERT_GT(sales.size(), 500u);  // more than a page
  const std::string code = "DEPT SER NUM";
  EXPECT_EQ(CodesOfEveryPage(server, "/report/6?name=sales"), CodesSortedBy(sales, code, "", false));
  EXPECT_EQ(CodesOfEveryPage(server, "/report/6?name=sales&sort=-room"), CodesSortedBy(sales, code, "ROOM NUMBER", true));
  EXPECT_EQ(CodesOfEveryPage(server, "/report/6?name=sales&sort=item"),
            CodesSortedBy(sales, code, "SOFTWARE TITLE", false));
  auto page = server.Get("/report/6?name=sales&sort=-room&page=2");
  ASSERT_TRUE(page);
  // The request said sales, but the links the page builds must carry the name in upper case, along
  // with the sort.
  EXPECT_NE(page->body.find("<a href=\"/report/6?name=SALES&amp;sort=-room\">First</a>"), std::string::npos);

  // A report that needs a name offers the names the records hold.
  auto choice = server.Get("/report/6");
  ASSERT_TRUE(choice);
  std::vector<std::string> offered;
  // The captured name is still percent-encoded, as it stands in the link, so FIELD OFFICE is
  // expected as FIELD%20OFFICE here and with a plain blank in the option value.
  static const std::regex kChoice("<li><a href=\"/report/6\\?name=([^\"]*)\">");
  for (auto it = std::sregex_iterator(choice->body.begin(), choice->body.end(), kChoice); it != std::sregex_iterator();
       ++it) {
    offered.push_back((*it)[1]);
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"ACCT", "FIELD%20OFFICE", "SALES", "STORES"}));
  EXPECT_NE(choice->body.find("<option value=\"FIELD OFFICE\">"), std::string::npos);
  EXPECT_NE(choice->body.find("<h1>PRINT SOFTWARE INFORMATION BY SELECT DEPARTMENT</h1>"), std::string::npos);

  // The lists by name sort by their counts too.
  auto groups = server.Get("/list/software/department?sort=-records");
  ASSERT_TRUE(groups);
  std::vector<int> counts;
  static const std::regex kCount("<td class=\"count\">([0-9]+)</td>");
  for (auto it = std::sregex_iterator(groups->body.begin(), groups->body.end(), kCount); it != std::sregex_iterator();
       ++it) {
    counts.push_back(std::stoi((*it)[1]));
  }
  ASSERT_EQ(counts.size(), 4u);
  // Read from the back, the counts must not fall, which means that from the front they must not
  // rise. Equal counts are allowed.
  EXPECT_TRUE(std::is_sorted(counts.rbegin(), counts.rend()));
  // The largest group must come first and must be SALES, with as many records as the export gave
  // for it, whatever their letter case.
  EXPECT_EQ(counts.front(), static_cast<int>(sales.size()));
  const auto names = [&](const std::string& target) {
    auto page = server.Get(target);
    std::vector<std::string> shown;
    static const std::regex kName("<tr><td><a [^>]*>([^<]*)</a></td>");
    // No answer gives an empty list, which cannot match the four names expected by the callers.
    if (!page) return shown;
    for (auto it = std::sregex_iterator(page->body.begin(), page->body.end(), kName); it != std::sregex_iterator();
         ++it) {
      shown.push_back((*it)[1]);
    }
    return shown;
  };
  const std::vector<std::string> inOrder = {"ACCT", "FIELD OFFICE", "SALES", "STORES"};
  EXPECT_EQ(names("/list/software/department"), inOrder);
  EXPECT_EQ(names("/list/software/department?sort=-name"),
            std::vector<std::string>(inOrder.rbegin(), inOrder.rend()));
}

TEST_F(ServeTablesTest, ARecordPageLinksToItsNeighboursInCodeOrderItsListsAndItsPrintedPage) {
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  const std::vector<Json> byCode = Exported(dir_, "hardware", "code");
  const std::vector<Json> byFile = Exported(dir_, "hardware", "file");
  // Finds a record's slot by comparing whole JSON objects with the export in file order. Two
  // identical records would both get the slot of the first, so the data set's records must differ.
  // The result 0 means not found.
  const auto slotOf = [&](const Json& record) {
    for (std::size_t i = 0; i < byFile.size(); ++i) {
      if (byFile[i] == record) return static_cast<int>(i + 1);  // imported into slots 1, 2, ...
    }
    return 0;
  };
  // The first, an inner and the last place in code order cover a missing previous link, both
  // links, and a missing next link.
  for (const std::size_t place : {std::size_t{0}, std::size_t{17}, byCode.size() - 1}) {
    const Json& record = byCode[place];
    const std::string target = "/record/hardware/" + std::to_string(slotOf(record));
    auto page = server.Get(target);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200) << target;
    const auto linked = [&](const char* rel) {
      std::smatch m;
      const std::regex link("<a href=\"/record/hardware/([0-9]+)\" rel=\"" + std::string(rel) + "\">");
      // A missing link gives 0. Slots start at 1, so 0 cannot be mistaken for a neighbour and
      // equals the value expected at either end of the order.
      return std::regex_search(page->body, m, link) ? std::stoi(m[1]) : 0;
    };
    EXPECT_EQ(linked("prev"), place == 0 ? 0 : slotOf(byCode[place - 1])) << target;
    EXPECT_EQ(linked("next"), place + 1 == byCode.size() ? 0 : slotOf(byCode[place + 1])) << target;
    const std::string dept = Upper(record["DEPT"].get<std::string>());
    const std::string division = Upper(record["DIVISION"].get<std::string>());
    // A record without a department has no name to link by, so the check is left out for it.
    // Blanks in the name are turned into %20 to match the encoded link.
    if (!dept.empty()) {
      EXPECT_NE(page->body.find("<a href=\"/report/2?name=" + std::regex_replace(dept, std::regex(" "), "%20") + "\">"),
                std::string::npos)
          << target;
    }
    EXPECT_NE(page->body.find("<a href=\"/report/3?name=" + division + "\">"), std::string::npos) << target;
    EXPECT_NE(page->body.find("<h1>QEL HARDWARE PROGRAM: " + record["PLANT PROPERTY NUMBER"].get<std::string>()),
              std::string::npos);

    auto pdf = server.Get(target + ".pdf");
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->status, 200);
    EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the file name open.
    EXPECT_EQ(pdf->get_header_value("Content-Disposition").rfind("inline; filename=\"hardware-P-", 0), 0u);
    const std::string file = dir_ + "/record.pdf";
    // The temporary stream is closed at the end of this statement, so the whole PDF is on disk
    // before the tools below read it. Each round overwrites the same file.
    std::ofstream(file, std::ios::binary) << pdf->body;
    // The line breaks on both sides tie the pattern to the whole line, so a count of 10 or 11
    // pages does not pass for 1.
    EXPECT_TRUE(std::regex_search(Shell("pdfinfo " + file), std::regex("\nPages: +1\n")));
    const std::string text = Shell("pdftotext -layout " + file + " -");
    for (const std::string& shown : {std::string("QEL HARDWARE INFORMATION PRINTOUT"),
                                     record["PLANT PROPERTY NUMBER"].get<std::string>(),
                                     record["ITEM"].get<std::string>(), std::string("PAGE 1")}) {
      EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    }
  }
  // Only 40 hardware records exist, so slot 999 is empty and its printed page must give 404.
  auto missing = server.Get("/record/hardware/999.pdf");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(ServeTablesTest, TheSiteHasAnIconOfItsOwn) {
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  auto icon = server.Get("/favicon.ico");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->status, 200);
  EXPECT_EQ(icon->get_header_value("Content-Type"), "image/x-icon");
  const std::string& bytes = icon->body;
  // The parts are a 6-byte file header and one 16-byte directory entry, a 40-byte bitmap header,
  // 256 pixels of 4 bytes, and a mask of 16 rows of 4 bytes: 1150 in all. An ASSERT is used
  // because the offsets below rely on this size.
  ASSERT_EQ(bytes.size(), 22u + 40 + 16 * 16 * 4 + 16 * 4);
  // The length is given because the literal contains zero bytes; without it the string would end
  // at the first one and be empty.
  EXPECT_EQ(bytes.substr(0, 6), std::string("\0\0\1\0\1\0", 6));  // an icon file of one image
  EXPECT_EQ(bytes.substr(6, 2), "\x10\x10");                       // 16 by 16
  // The pixels, bottom row first, blue green red alpha: the top corners
  // clear, the frame the header's blue, the Q's top white.
  const auto pixel = [&](int row, int column) {
    // Rows are stored from the bottom up, so row 0 is the last one. pixel(2, 5) starts at 62 + (13
    // * 16 + 5) * 4 = 914.
    return bytes.substr(22 + 40 + static_cast<std::size_t>(((15 - row) * 16 + column) * 4), 4);
  };
  EXPECT_EQ(pixel(0, 0), std::string("\0\0\0\0", 4));
  EXPECT_EQ(pixel(0, 15), std::string("\0\0\0\0", 4));
  EXPECT_EQ(pixel(1, 0), "\x44\x33\x22\xff");
  EXPECT_EQ(pixel(2, 5), "\xff\xff\xff\xff");
}

}  // namespace
}  // namespace servetest
