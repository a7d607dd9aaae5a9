// qel serve's pages fetched over HTTP from the real server on a free
// loopback port, checked against the data set and against printout's own
// printed reports (the PDF download is printout's bytes).
#include <fstream>
#include <regex>

#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"
#include "tests/serve/ServeFixture.h"

namespace servetest {
namespace {

// The codes of `expected` found in `text` in that order, from its start.
bool InOrder(const std::string& text, const std::vector<std::string>& expected) {
  // The search position moves past each hit, so the codes must stand in this order and a code
  // listed twice must occur twice. An empty list passes on any text, as for report 8 with category
  // 3 below.
  std::size_t at = 0;
  for (const std::string& code : expected) {
    at = text.find(code, at);
    if (at == std::string::npos) return false;
    at += code.size();
  }
  return true;
}

TEST_F(ServeTest, StartPageShowsTheSiteAndTheCountsOfBothDatabases) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  // Port() stays 0 unless the first line printed names the address served. Going on would send
  // requests to port 0, so the test ends here and shows that line instead.
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  auto page = server.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("FERNGROVE DEPOT"), std::string::npos);
  // The label, the markup and the number are matched as one string, so a 5 elsewhere on the page
  // cannot satisfy the check.
  EXPECT_NE(page->body.find("software database</td><td class=\"count\">5</td>"), std::string::npos);
  EXPECT_NE(page->body.find("hardware database</td><td class=\"count\">3</td>"), std::string::npos);
  auto css = server.Get("/style.css");
  ASSERT_TRUE(css);
  EXPECT_EQ(css->get_header_value("Content-Type"), "text/css; charset=utf-8");
  // A second server on the port in use is refused, not started beside it.
  {
    // The first server must still be running here, since it is what holds the port handed to the
    // second.
    ServeProcess second(dir_, "127.0.0.1", {}, server.Port());
    EXPECT_EQ(second.Port(), 0) << second.FirstLine();
    EXPECT_NE(second.FirstLine().find("cannot listen on 127.0.0.1:" + std::to_string(server.Port())),
              std::string::npos)
        << second.FirstLine();
    // Wait() sends no signal, so 2 is the exit code the process chose itself. Stop() could end it
    // by SIGTERM first and give 128 + 15 = 143.
    EXPECT_EQ(second.Wait(), 2);
  }
  EXPECT_EQ(server.Stop(SIGINT), 0);  // Ctrl-C ends it cleanly
  // Rest() is read without the lock, which is sound only after Stop() has joined the thread that
  // fills it.
  EXPECT_NE(server.Rest().find("Stopped"), std::string::npos);
}

TEST_F(ServeTest, SearchFindsTheTextInAnyFieldOfBothDatabasesCaseIgnored) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  for (const char* query : {"/search?q=widget", "/search?q=WIDGET", "/search?q=wIdGeT"}) {
    auto page = server.Get(query);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(LinkedCodes(page->body), (std::vector<std::string>{"S-1", "S-3", "P-1"})) << query;
  }
  // Code page 437 letters typed as UTF-8 find the stored bytes (only a..z have a case).
  auto letters = server.Get("/search?q=%C3%A9T%C3%9F");
  ASSERT_TRUE(letters);
  // The query is é, capital T, ß. The T has to match the small t stored in S-6, while the two
  // other letters match as they are.
  EXPECT_EQ(LinkedCodes(letters->body), (std::vector<std::string>{"S-6"}));
  auto none = server.Get("/search?q=nothing-like-this");
  ASSERT_TRUE(none);
  EXPECT_TRUE(LinkedCodes(none->body).empty());
  EXPECT_NE(none->body.find("<span class=\"count\">0</span> found"), std::string::npos);
}

TEST_F(ServeTest, ListsCountTheRecordsOfEachNameInIndexOrder) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  struct Case {
    const char* path;
    std::vector<std::string> rows;  // name and count, in order
  };
  // Names and counts alternate in one flat list. The counts of each software list add up to 5
  // (2+3, 1+3+1, 3+1+1) and those of the hardware list to 3, the totals the start page shows.
  const Case cases[] = {
      {"/list/software/department", {"ACCT", "2", "SALES", "3"}},
      {"/list/software/division", {"EAST", "1", "NORTH", "3", "SOUTH", "1"}},
      {"/list/software/category", {"1 WORD PROCESSING", "3", "2 DBASE", "1", "8 OTHER", "1"}},
      {"/list/hardware/department", {"ACCT", "1", "SALES", "2"}},
  };
  // The first group is the name, with or without a link around it, and the second the count. A row
  // with any other markup does not match and is then missing from the comparison.
  static const std::regex kRow("<tr><td>(?:<a [^>]*>)?([^<]*)(?:</a>)?</td><td class=\"count\">([0-9]+)</td></tr>");
  for (const Case& c : cases) {
    auto page = server.Get(c.path);
    ASSERT_TRUE(page);
    std::vector<std::string> rows;
    for (auto it = std::sregex_iterator(page->body.begin(), page->body.end(), kRow); it != std::sregex_iterator();
         ++it) {
      rows.push_back((*it)[1]);
      rows.push_back((*it)[2]);
    }
    EXPECT_EQ(rows, c.rows) << c.path;
  }
  // Only the software database has a list by category, so the same path under hardware is an
  // unknown page and not an empty list.
  auto category = server.Get("/list/hardware/category");
  ASSERT_TRUE(category);
  EXPECT_EQ(category->status, 404);
}

TEST_F(ServeTest, RecordPageShowsEveryFieldEscapedUnderItsFormLabel) {
  const std::string hostile = "<script>alert(1)</script>";
  // The site name holds markup and quotes too, so the page heading is tested for escaping along
  // with the fields.
  qeltest::Qel(dir_, {"init", "--site", "<b>\"SITE\"</b>", "--printer", "1"});
  for (const records::DatabaseLayout* db : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    safety::Bytes record = safety::MakeRecord(*db, "", "", "");
    for (const records::Field& field : db->Fields) {
      // Fields without a label are left alone here and skipped in the check below, as the page has
      // no label to find them under.
      if (!field.Label.empty()) records::SetFieldText(record.data(), field, hostile);
    }
    // The write below is given no directory, so the process moves into dir_ and back again for
    // each database. Called with a null buffer, getcwd allocates the path, which is why it is
    // freed afterwards.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    safety::WriteDatabase(*db, {record});
    ASSERT_EQ(chdir(previous), 0);
    std::free(previous);
  }
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  for (const records::DatabaseLayout* db : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    const std::string path = std::string("/record/") + db->Word + "/1";
    auto page = server.Get(path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // This catches whole tags only. A field shorter than the seven characters of "<script" shows
    // just a part of it, and the comparison field by field below covers that.
    EXPECT_EQ(page->body.find("<script"), std::string::npos);
    EXPECT_EQ(page->body.find("<b>"), std::string::npos);
    EXPECT_NE(page->body.find("&lt;b&gt;&quot;SITE&quot;&lt;/b&gt;"), std::string::npos);
    std::string html = page->body;
    std::string previous;
    for (const records::Field& field : db->Fields) {
      if (field.Label.empty()) continue;
      std::string label(field.Label);
      while (label.back() == ' ') label.pop_back();
      // The text is cut to the field's length before it is escaped, because the length counts
      // stored characters and not those of the entities. With a length of 5, "<scri" is expected
      // as "&lt;scri". The text has no ampersand or quote, so two replacements are enough.
      std::string shown = hostile.substr(0, field.MaxLength);
      std::string escaped;
      for (char c : shown) escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
      // The lines of a field the form shows on several rows (SYS REQMTS,
      // COMMENTS) stand under its one label, each right after the one before.
      const bool nextLine = label == previous;
      previous = label;
      const std::string entry = (nextLine ? "" : "<dt>" + label + "</dt>") + "<dd>" + escaped + "</dd>";
      const std::size_t at = html.find(entry);
      EXPECT_NE(at, std::string::npos) << path << " " << field.Name;
      if (nextLine) {
        // Everything up to the end of the previous entry has been erased, so position 0 means that
        // nothing stands between the two lines.
        EXPECT_EQ(at, 0u) << path << " " << field.Name;
      }
      // Erasing makes each later field count only if it stands after this one. When an entry is
      // missing the text stays as it is, so the remaining fields are still checked.
      if (at != std::string::npos) html.erase(0, at + entry.size());  // the fields in form order
    }
  }
  // The data set is replaced under the running server, so record 6 can be found only if the pages
  // follow the files as they are now.
  WriteSampleSet(dir_);
  auto letters = server.Get("/record/software/6");
  ASSERT_TRUE(letters);
  EXPECT_NE(letters->body.find("<dd>ét\xc3\x9f \xc2\xa3</dd>"), std::string::npos);  // é t ß £
  // Number 4 lies below the existing record 6 and still has no page, so being within the file is
  // not enough. The last number fits in 32 bits and tests a place far past the end.
  for (const char* missing : {"/record/software/4", "/record/software/7", "/record/hardware/999999999"}) {
    auto page = server.Get(missing);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 404) << missing;
  }
}

// Each report's records on its page, in its CSV and in printout's own
// printed bytes (the PDF): the same records in the same order.
TEST_F(ServeTest, ReportPagesShowTheRecordsPrintoutPrintsInItsOrder) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  struct Case {
    int report;
    std::string query;
    std::vector<std::string> codes;
  };
  // Names are given in mixed case on purpose. The reports select fewer records than the lists
  // count: category 1 has 3 in the list, but report 8 expects S-1 and S-3. Category 3 has none and
  // must still answer 200.
  const Case cases[] = {
      {1, "", {"P-1", "P-2", "P-3"}},
      {2, "name=sales", {"P-1", "P-3"}},
      {3, "name=North", {"P-1", "P-2"}},
      {4, "", {"P-1", "P-3"}},
      {5, "", {"S-1", "S-2", "S-3", "S-6"}},
      {6, "name=SALES", {"S-1", "S-2"}},
      {7, "name=north", {"S-1", "S-3"}},
      {8, "category=1", {"S-1", "S-3"}},
      {8, "category=3", {}},
  };
  for (const Case& c : cases) {
    const std::string q = c.query.empty() ? "" : "?" + c.query;
    const std::string base = "/report/" + std::to_string(c.report);
    auto page = server.Get(base + q);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200) << base + q;
    EXPECT_EQ(LinkedCodes(page->body), c.codes) << base + q;

    auto csv = server.Get(base + ".csv" + q);
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->status, 200);
    std::vector<std::string> csvCodes;
    // The code is in the first column of reports 1 to 4 and in the third of the others, so
    // "\r\nx,y,S-1," yields S-1. The leading line break keeps the heading line out, as nothing
    // precedes it.
    const std::regex kCode(c.report <= 4 ? "\r\n([^,\r\n]*)," : "\r\n[^,]*,[^,]*,([^,\r\n]*),");
    for (auto it = std::sregex_iterator(csv->body.begin(), csv->body.end(), kCode); it != std::sregex_iterator(); ++it) {
      csvCodes.push_back((*it)[1]);
    }
    EXPECT_EQ(csvCodes, c.codes) << base + ".csv" + q;

    auto pdf = server.Get(base + ".pdf" + q);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->status, 200);
    EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
    // The file is put beside the data directory, not in it, and the process id keeps test
    // processes running at once apart.
    const std::string file = dir_ + "/../report-" + std::to_string(getpid()) + ".pdf";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before pdftotext opens it.
    std::ofstream(file, std::ios::binary) << pdf->body;
    const std::string text = Shell("pdftotext -layout " + file + " -");
    std::remove(file.c_str());
    EXPECT_TRUE(InOrder(text, c.codes)) << base + q << "\n" << text;
    // InOrder ignores extra text, so codes that belong in none of the reports are looked for
    // separately.
    for (const char* code : {"S-5", "P-9"}) EXPECT_EQ(text.find(code), std::string::npos);
  }
  // A report without its selection asks for it; a download needs it.
  auto ask = server.Get("/report/6");
  ASSERT_TRUE(ask);
  EXPECT_NE(ask->body.find("<input name=\"name\""), std::string::npos);
  auto bare = server.Get("/report/6.pdf");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 400);
}

}  // namespace
}  // namespace servetest
