// qel serve's JSON API against the commands over the same data set: a
// record is what qel export --json writes, a list is export's records in
// its order, a search is what qel search finds in its order.
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "records/DatabaseLayout.h"
#include "tools/DataSetFiles.h"
#include "tests/qel/QelRun.h"
#include "tests/serve/ServeFixture.h"

namespace servetest {
namespace {

using Json = nlohmann::ordered_json;

// The records qel export --json writes of `db`, in `order`.
std::vector<Json> Exported(const std::string& dir, const std::string& db, const std::string& order = "code") {
  const auto run = qeltest::Qel(dir, {"export", "--db", db, "--json", "--order", order});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<Json> records;
  std::istringstream lines(run.out);
  // The output is one JSON object a line. A line that is not JSON throws here and so fails the
  // test.
  for (std::string line; std::getline(lines, line);) records.push_back(Json::parse(line));
  return records;
}

// What qel search prints of each record found: the database, the code
// and the field the text is in.
struct Found {
  std::string Database, Code, Field;
  bool operator==(const Found& other) const {
    return Database == other.Database && Code == other.Code && Field == other.Field;
  }
};
// GoogleTest prints a Found through this when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << f.Database << " " << f.Code << " " << f.Field;
}

// Cuts each line at its double spaces. In the sample line below they are at 8, 13 and 20, which
// gives "software" and "S-1"; the third column, SALES, is skipped.
std::vector<Found> QelSearch(const std::string& dir, const std::string& text) {
  const auto run = qeltest::Qel(dir, {"search", text});
  std::vector<Found> found;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    // "software  S-1  SALES  SOFTWARE TITLE: Widget Writer"
    const std::size_t a = line.find("  ");
    const std::size_t b = line.find("  ", a + 2);
    const std::size_t c = line.find("  ", b + 2);
    // Looked for only after the third gap: the colon is at 36, so the field is the 14 characters
    // from 22, "SOFTWARE TITLE".
    const std::size_t colon = line.find(": ", c + 2);
    found.push_back({line.substr(0, a), line.substr(a + 2, b - a - 2), line.substr(c + 2, colon - c - 2)});
  }
  return found;
}

// The JSON key a record's code is under, taken from the layout. `db` must be a name DatabaseNamed
// finds, as its result is dereferenced at once.
std::string CodeName(const std::string& db) {
  return std::string(tools::DatabaseNamed(db)->CodeIndex().KeyField.Name);
}

// Checks the status, the content type and that the body parses, then returns the body. The checks
// are EXPECT_ because ASSERT_ cannot be used in a function that returns a value; with no answer at
// all the result is a null Json.
Json GetJson(ServeProcess& server, const std::string& target, int status = 200) {
  auto answer = server.Get(target);
  EXPECT_TRUE(answer) << target;
  if (!answer) return {};
  EXPECT_EQ(answer->status, status) << target << "\n" << answer->body;
  EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json") << target;
  // The false turns exceptions off: a bad body comes back as a discarded value, which the next
  // line reports along with the body.
  const Json parsed = Json::parse(answer->body, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << target << "\n" << answer->body;
  return parsed;
}

// Every record of every page of `target` (which has a query already).
std::vector<Json> AllPages(ServeProcess& server, const std::string& target, long& total) {
  std::vector<Json> records;
  // One page is assumed so that the first request is made; each answer then sets the real count.
  // An answer without "pages" makes it 0 and ends the loop.
  int pages = 1;
  for (int page = 1; page <= pages; ++page) {
    const Json answer = GetJson(server, target + "&page=" + std::to_string(page));
    pages = answer.value("pages", 0);
    total = answer.value("total", -1L);
    EXPECT_EQ(answer.value("page", 0), page);
    for (const Json& record : answer["results"]) records.push_back(record);
  }
  return records;
}

TEST_F(ServeTest, ApiRecordsAndListsAreWhatExportWrites) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  EXPECT_EQ(GetJson(server, "/api/v1/summary"), Json::parse(R"({"site":"FERNGROVE DEPOT","software":5,"hardware":3})"));
  for (const std::string db : {"software", "hardware"}) {
    for (const std::string order : {"code", "department", "asdp", "file"}) {
      const std::vector<Json> exported = Exported(dir_, db, order);
      // Without this, an empty export and an empty list would agree and prove nothing.
      ASSERT_FALSE(exported.empty());
      const Json list = GetJson(server, "/api/v1/" + db + "?sort=" + order);
      EXPECT_EQ(list["total"], exported.size()) << db << " " << order;
      EXPECT_EQ(list["pages"], 1);
      // Compared as one array, so the order of the records counts. Json is the ordered kind, so
      // the order of the fields in a record counts too.
      EXPECT_EQ(list["results"], Json(exported)) << db << " " << order;
    }
    for (const Json& record : Exported(dir_, db)) {
      const std::string code = record[CodeName(db)];
      EXPECT_EQ(GetJson(server, "/api/v1/" + db + "/" + code), record) << code;
    }
  }
  // The filters take a name as the reports do (case ignored).
  struct Filter {
    std::string target;
    std::vector<std::string> codes;
  };
  // The expected codes follow from WriteSampleSet: "sales" takes in S-1, typed in small letters,
  // and S-2 and S-5, typed in capitals; adding NORTH drops S-2, which is in "south". A department
  // nobody has is an empty list with status 200, not an error.
  const Filter filters[] = {
      {"/api/v1/software?dept=sales", {"S-1", "S-2", "S-5"}},
      {"/api/v1/software?dept=Sales&division=NORTH", {"S-1", "S-5"}},
      {"/api/v1/software?division=east", {"S-6"}},
      {"/api/v1/software?category=1", {"S-1", "S-3", "S-5"}},
      {"/api/v1/software?category=1&dept=ACCT", {"S-3"}},
      {"/api/v1/software?dept=nobody", {}},
      {"/api/v1/hardware?dept=acct", {"P-2"}},
      {"/api/v1/hardware?division=north&sort=file", {"P-1", "P-2"}},
  };
  for (const Filter& filter : filters) {
    const Json list = GetJson(server, filter.target);
    // "/api/v1/" is 8 characters long, and so are both "software" and "hardware".
    const std::string db = filter.target.substr(8, 8);
    std::vector<std::string> codes;
    for (const Json& record : list["results"]) codes.push_back(record[CodeName(db)]);
    EXPECT_EQ(codes, filter.codes) << filter.target;
    EXPECT_EQ(list["total"], filter.codes.size()) << filter.target;
  }
}

TEST_F(ServeTest, ApiSearchFindsWhatQelSearchFindsInItsOrder) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  // Keyed by database and code together, such as "software S-1", so that the two databases cannot
  // overwrite each other's records.
  std::map<std::string, Json> byCode;
  for (const std::string db : {"software", "hardware"}) {
    for (const Json& record : Exported(dir_, db)) byCode[db + " " + record[CodeName(db)].get<std::string>()] = record;
  }
  // The text as typed, and as it goes in the query.
  const std::pair<std::string, std::string> needles[] = {
      {"widget", "widget"}, {"S-1", "S-1"}, {"north", "north"}, {"ÉT", "%C3%89T"}, {"none-such", "none-such"}};
  for (const auto& [text, query] : needles) {
    const std::vector<Found> expected = QelSearch(dir_, text);
    // Only "none-such" may find nothing; for the others, two empty results must not pass as
    // agreement. "ÉT" has to find the small é in the title of S-6.
    EXPECT_EQ(expected.empty(), text == "none-such") << text;
    const Json answer = GetJson(server, "/api/v1/search?q=" + query);
    EXPECT_EQ(answer["query"], text);
    EXPECT_EQ(answer["total"], expected.size()) << text;
    std::vector<Found> found;
    for (const Json& result : answer["results"]) {
      const std::string db = result["database"];
      const std::string code = result["record"][CodeName(db)];
      found.push_back({db, code, result["found_in"]});
      // A code that was never exported gets a null from byCode here, so it fails the comparison.
      EXPECT_EQ(result["record"], byCode[db + " " + code]) << text << " " << code;
    }
    // Vector equality checks the order of the results as well as what was found.
    EXPECT_EQ(found, expected) << text;
  }
}

TEST_F(ServeTest, ApiPagesAreWholeAndInOrder) {
  // 230 records: three pages, the last of 30.
  std::vector<Fields> many;
  for (int i = 1; i <= 230; ++i) {
    char code[16];
    // Runs from M-0230 down to M-0001. The zeros keep the order of the codes as text the same as
    // their order as numbers.
    std::snprintf(code, sizeof code, "M-%04d", 231 - i);  // file order is not code order
    // Every third record is ACCT: 3, 6 and so on to 228, which makes 76 of the 230.
    many.push_back({code, i % 3 == 0 ? "ACCT" : "SALES", "NORTH", "Many " + std::to_string(i), "WP", "1", ""});
  }
  qeltest::Qel(dir_, {"init", "--site", "FERNGROVE DEPOT", "--printer", "1"});
  WriteRecords(dir_, records::SoftwareLayout(), many);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  long total = 0;
  // A record lost or repeated where two pages meet would show here, as the joined pages must equal
  // the whole export.
  EXPECT_EQ(AllPages(server, "/api/v1/software?sort=code", total), Exported(dir_, "software"));
  EXPECT_EQ(total, 230);
  // 100 and 100 on the first two pages leave 30 for the third.
  EXPECT_EQ(GetJson(server, "/api/v1/software?page=3")["results"].size(), 30u);
  EXPECT_EQ(GetJson(server, "/api/v1/software?page=4", 404), Json::parse(R"({"error":"page 4 is past the last, 3"})"));
  EXPECT_EQ(AllPages(server, "/api/v1/software?dept=acct", total).size(), 76u);
  EXPECT_EQ(total, 76);
  const std::vector<Json> results = AllPages(server, "/api/v1/search?q=many", total);
  const std::vector<Found> expected = QelSearch(dir_, "many");
  // Stops the test on a difference in size, since the loop below indexes both vectors by the same
  // i.
  ASSERT_EQ(results.size(), expected.size());
  EXPECT_EQ(total, 230);
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i]["record"][CodeName("software")], expected[i].Code) << i;
  }
}

TEST_F(ServeTest, ApiErrorsAreJsonWithTheirStatus) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  struct Case {
    std::string target;
    int status;
    std::string error;
  };
  // One message covers a parameter the path does not take, a parameter given twice and a broken
  // percent escape.
  const std::string unreadable = "The request cannot be read: a malformed target, query or header.";
  // The status tells the kinds of error apart: a page that is no number from 1 is 400, while a
  // good number past the end is 404. S-1 exists, but in software, so asking hardware for it must
  // fail. %ff%fe is properly escaped but is not UTF-8, so it gets the search's own message,
  // whereas %zz is no escape at all and gets the general one.
  const Case cases[] = {
      {"/api/v1/software/NOPE", 404, "the software database has no record with the code NOPE"},
      {"/api/v1/hardware/S-1", 404, "the hardware database has no record with the code S-1"},
      {"/api/v1/nothing", 404, "no such API path"},
      {"/api/v2/summary", 404, "no such API path"},
      {"/api/v1/software?page=0", 400, "the page is a number from 1"},
      {"/api/v1/software?page=x", 400, "the page is a number from 1"},
      {"/api/v1/software?page=9", 404, "page 9 is past the last, 1"},
      {"/api/v1/software?sort=price", 400, "sort is code, department, asdp or file"},
      {"/api/v1/software?category=9", 400, "a category is 1 to 8"},
      {"/api/v1/software?dept=a%0Ab", 400, "the dept cannot be read"},
      {"/api/v1/software?division=" + std::string(81, 'a'), 400, "the division cannot be read"},
      {"/api/v1/hardware?category=1", 400, unreadable},
      {"/api/v1/summary?x=1", 400, unreadable},
      {"/api/v1/software?dept=a&dept=b", 400, unreadable},
      {"/api/v1/search", 400, "the search text is empty (q=TEXT)"},
      {"/api/v1/search?q=%ff%fe", 400, "the search text cannot be read"},
      {"/api/v1/search?q=a&page=2", 404, "page 2 is past the last, 1"},
      {"/api/v1/search?q=%zz", 400, unreadable},
  };
  for (const Case& c : cases) {
    // The whole body is compared, so an error answer may hold nothing besides "error".
    EXPECT_EQ(GetJson(server, c.target, c.status), Json({{"error", c.error}})) << c.target;
  }
  const std::string end = " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const std::string posted = server.Raw("POST /api/v1/summary" + end);
  EXPECT_EQ(posted.substr(0, 12), "HTTP/1.1 405");
  // The 4 skips the blank line that ends the headers. The body is compared byte for byte, with its
  // final newline, which a JSON parse would ignore.
  EXPECT_EQ(posted.substr(posted.find("\r\n\r\n") + 4), "{\"error\":\"Only GET and HEAD are answered.\"}\n");

  // A directory without the databases.
  const std::string empty = dir_ + "/empty";
  std::filesystem::create_directory(empty);
  ServeProcess bare(empty, "127.0.0.1");
  ASSERT_NE(bare.Port(), 0) << bare.FirstLine();
  // The summary still answers 200, with nulls for what is not there; only the paths that need a
  // database are 404.
  EXPECT_EQ(GetJson(bare, "/api/v1/summary"), Json::parse(R"({"site":null,"software":null,"hardware":null})"));
  EXPECT_EQ(GetJson(bare, "/api/v1/hardware", 404), Json({{"error", "there is no hardware database here"}}));
  EXPECT_EQ(GetJson(bare, "/api/v1/software/S-1", 404), Json({{"error", "there is no software database here"}}));
}

// A damaged data file ends the answer with a JSON error, not the server.
TEST_F(ServeTest, ApiAnswersADamagedFileWithAJsonError) {
  WriteSampleSet(dir_);
  {
    // Opened for reading as well as writing, because out alone would truncate the file. Only the
    // first 64 bytes change, and the block closes the file before the server starts.
    std::fstream data(dir_ + "/qelS.DAT", std::ios::in | std::ios::out | std::ios::binary);
    const std::string garbage(64, '\xff');
    data.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  for (const std::string target : {"/api/v1/software", "/api/v1/software/S-1", "/api/v1/search?q=widget"}) {
    // Not GetJson, as the error is checked only for the part that sends the user to qel check.
    auto answer = server.Get(target);
    ASSERT_TRUE(answer) << target;
    EXPECT_EQ(answer->status, 500) << target << "\n" << answer->body;
    const Json error = Json::parse(answer->body, nullptr, false);
    // Must hold before value() is called below, which throws on anything but an object. A body
    // that did not parse fails here too.
    ASSERT_TRUE(error.is_object()) << answer->body;
    EXPECT_NE(error.value("error", "").find("qel check says what is damaged"), std::string::npos) << answer->body;
  }
  // The same server still answers, and the undamaged database still has its three records.
  EXPECT_EQ(GetJson(server, "/api/v1/hardware")["total"], 3);
}

}  // namespace
}  // namespace servetest
