// The journal in qel serve: a record's page shows its history, oldest
// first, with each field's old and new text; /changes lists the recent
// changes of both databases, newest first; a data set without a journal
// shows neither.
#include <regex>

#include "tests/qel/QelRun.h"
#include "tests/serve/ServeFixture.h"
#include "tests/support/WholeFiles.h"

namespace servetest {
namespace {

using qeltest::Qel;

// Follows one record through two server runs, with the journal switched on between them, so the
// same pages are checked without and with journaled changes.
TEST_F(ServeTest, ARecordPageShowsItsHistoryAndChangesListsTheRecentOnes) {
  WriteSampleSet(dir_);
  test_support::WriteFile(dir_ + "/a.csv", "DEPT SER NUM,DEPT,ASDP NUMBER\nHX1,Osier Lab,A1\n");
  ASSERT_EQ(Qel(dir_, {"import", "a.csv"}).status, 0);
  {
    // The block ends this server object's life before the journal is switched on and the imports
    // change the files.
    ServeProcess server(dir_, "127.0.0.1");
    ASSERT_NE(server.Port(), 0) << server.FirstLine();
    auto moved = server.Get("/code/software/HX1");
    ASSERT_TRUE(moved);
    // The code address answers with a redirect, whose target is the record's own page.
    const std::string record = moved->get_header_value("Location");
    ASSERT_NE(record, "");
    auto page = server.Get(record);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body.find("<h2>History</h2>"), std::string::npos);
    auto changes = server.Get("/changes");
    ASSERT_TRUE(changes);
    EXPECT_NE(changes->body.find("No journaled change"), std::string::npos);
  }
  ASSERT_EQ(Qel(dir_, {"journal", "on", "--db", "software"}).status, 0);
  // The ampersand makes the test cover escaping too: the page must show it as &amp;.
  test_support::WriteFile(dir_ + "/b.csv", "DEPT SER NUM,DEPT\nHX1,Willow & Reed\n");
  ASSERT_EQ(Qel(dir_, {"import", "--update", "b.csv"}).status, 0);
  test_support::WriteFile(dir_ + "/c.csv", "DEPT SER NUM,DEPT\nHX1,Alder\n");
  ASSERT_EQ(Qel(dir_, {"import", "--update", "c.csv"}).status, 0);

  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  auto moved = server.Get("/code/software/HX1");
  ASSERT_TRUE(moved);
  auto page = server.Get(moved->get_header_value("Location"));
  ASSERT_TRUE(page);
  const std::string& body = page->body;
  const std::size_t history = body.find("<h2>History</h2>");
  ASSERT_NE(history, std::string::npos) << body;
  // Searching from the heading on keeps text above the history from matching.
  const std::size_t first = body.find("DEPT: Osier Lab \u2192 Willow &amp; Reed", history);
  const std::size_t second = body.find("DEPT: Willow &amp; Reed \u2192 Alder", history);
  EXPECT_NE(first, std::string::npos) << body;
  EXPECT_NE(second, std::string::npos) << body;
  // A missing second text would be npos, larger than any position, and pass here; the checks above
  // rule that out.
  EXPECT_LT(first, second);

  auto changes = server.Get("/changes");
  ASSERT_TRUE(changes);
  // The later change carries the higher number and must stand earlier in the page, the reverse of
  // the record's history.
  const std::size_t newest = changes->body.find("software 3");
  const std::size_t older = changes->body.find("software 2");
  EXPECT_NE(newest, std::string::npos) << changes->body;
  EXPECT_LT(newest, older);
  EXPECT_NE(changes->body.find("<td>HX1</td>"), std::string::npos);
}

}  // namespace
}  // namespace servetest
