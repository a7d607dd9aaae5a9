// qel serve against what it must refuse: hostile requests, a bind off
// loopback without logins, requests without the right login; and beside a
// writer, whole records only.
#include <atomic>
#include <thread>

#include "keyed/Keyed.h"
#include "tests/qel/QelRun.h"
#include "tests/serve/ServeFixture.h"

namespace servetest {
namespace {

// The prefix is nine characters long, so the three digits start at position 9: "HTTP/1.1 404 Not
// Found" gives 404. Anything else, an empty answer included, gives -1, which matches no expected
// status.
int StatusOf(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0) return -1;
  return std::stoi(answer.substr(9, 3));
}

// The lines carry numbered names, so no header is repeated. With the Host and Connection lines of
// its case, a count of 65 makes 67 header lines.
std::string ManyHeaders(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "X-Filler-" + std::to_string(i) + ": a\r\n";
  return lines;
}

TEST_F(ServeTest, HostileRequestsGetTheirStatusAndNothingElse) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  // Raw() reads until the server closes, so each request asks for that. Without the Connection
  // line a kept-alive connection would hold the test up.
  const std::string end = " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const Case cases[] = {
      {"traversal", "GET /../../../../etc/passwd" + end, 404},
      {"encoded traversal", "GET /%2e%2e/%2e%2e/etc/passwd" + end, 404},
      {"traversal to a data file", "GET /record/../qelS.DAT" + end, 404},
      {"data file by name", "GET /qelS.DAT" + end, 404},
      {"style sheet path traversal", "GET /style.css/../QEL.CFG" + end, 404},
      {"too many header lines", "GET / HTTP/1.1\r\nHost: x\r\n" + ManyHeaders(65) + "Connection: close\r\n\r\n", 431},
      {"overlong header line", "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(9000, 'a') + "\r\nConnection: close\r\n\r\n", 400},
      {"overlong URL", "GET /" + std::string(5000, 'a') + end, 414},
      {"huge query string", "GET /search?q=" + std::string(20000, 'a') + end, 414},
      {"overlong search text", "GET /search?q=" + std::string(81, 'a') + end, 400},
      {"bad percent-encoding", "GET /search?q=%zz" + end, 400},
      {"cut percent-encoding", "GET /search?q=ab%4" + end, 400},
      {"encoded NUL", "GET /search?q=a%00b" + end, 400},
      {"not UTF-8", "GET /search?q=%ff%fe" + end, 400},
      {"control character", "GET /search?q=a%0Ab" + end, 400},
      {"unknown parameter", "GET /search?q=a&path=/etc/passwd" + end, 400},
      {"repeated parameter", "GET /report/6?name=A&name=B" + end, 400},
      {"bad record number", "GET /record/software/12x" + end, 404},
      {"record number too long", "GET /record/software/12345678901" + end, 404},
      {"bad category", "GET /report/8?category=9" + end, 400},
      {"bad page", "GET /report/1?page=0" + end, 400},
      {"POST", "POST /search" + end, 405},
      {"PUT", "PUT /record/software/1" + end, 405},
      {"DELETE", "DELETE /record/software/1" + end, 405},
      {"OPTIONS", "OPTIONS /" + end, 405},
      {"unknown method", "BREW /" + end, 400},
      {"POST with a body", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", 405},
  };
  for (const Case& c : cases) {
    // The request goes out as written, so dot segments and broken escapes reach the server without
    // a client changing them first.
    const std::string answer = server.Raw(c.request);
    EXPECT_EQ(StatusOf(answer), c.status) << c.name << "\n" << answer.substr(0, 200);
    // This text would come from the system's password file, which several of the requests try to
    // reach.
    EXPECT_EQ(answer.find("root:"), std::string::npos) << c.name;
    // Without a heading in the answer the expected position is npos, so the site name must be
    // absent. With a heading, the position is compared with itself and passes, since a rendered
    // page may show the site.
    EXPECT_EQ(answer.find("FERNGROVE"), answer.find("<h1>") == std::string::npos ? std::string::npos
                                                                                 : answer.find("FERNGROVE"))
        << c.name;
    EXPECT_EQ(answer.find("S-1"), std::string::npos) << c.name;  // no record shown
  }
  // The server is still there and well.
  auto page = server.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  auto head = server.Raw("HEAD /" + end);
  EXPECT_EQ(StatusOf(head), 200);
  // HEAD has to give the status of the page without its body.
  EXPECT_EQ(head.find("<html"), std::string::npos);
}

TEST_F(ServeTest, OffLoopbackTheServerNeedsAUserFileAndEveryRequestALogin) {
  WriteSampleSet(dir_);
  {
    // Every 127.x.x.x address stays on this machine, but the server demands logins on this one.
    // That lets the test cover the rule without a real network interface.
    ServeProcess refused(dir_, "127.0.0.2");
    EXPECT_EQ(refused.Port(), 0);
    EXPECT_NE(refused.FirstLine().find("without --users FILE"), std::string::npos) << refused.FirstLine();
    // The refused server ends by itself, so its exit code is awaited without a signal.
    EXPECT_EQ(refused.Wait(), 2);
  }
  const std::string users = dir_ + "/../users-" + std::to_string(getpid());
  // The password is piped to standard input, so adding a user has to work without a terminal to
  // prompt on.
  auto add = e2e::RunWithoutTerminal({"/bin/sh", "-c", std::string("printf 'chalk-Violet-42\\n' | ") + QEL_PATH +
                                                           " serve --users " + users + " --add-user ines.d"},
                                     dir_);
  ASSERT_EQ(add.status, 0) << add.err;
  // The second user goes into the same file, and the checks below need both names, so adding one
  // must keep those already there.
  auto other = e2e::RunWithoutTerminal({"/bin/sh", "-c", std::string("printf 'another one\\n' | ") + QEL_PATH +
                                                             " serve --users " + users + " --add-user tomas"},
                                       dir_);
  ASSERT_EQ(other.status, 0) << other.err;
  const std::string file = Shell("cat " + users);
  // The password itself must not be stored. Each name is instead followed by a colon and a value
  // that starts with a dollar sign.
  EXPECT_EQ(file.find("chalk-Violet-42"), std::string::npos);
  EXPECT_NE(file.find("ines.d:$"), std::string::npos) << file;
  EXPECT_NE(file.find("tomas:$"), std::string::npos) << file;
  auto badName = e2e::RunWithoutTerminal(
      {"/bin/sh", "-c", std::string("printf 'x\\n' | ") + QEL_PATH + " serve --users " + users + " --add-user 'a:b'"},
      dir_);
  // A colon ends the name both in this file and in Basic credentials, so a name containing one
  // could not be told from what follows it.
  EXPECT_EQ(badName.status, 2);

  ServeProcess server(dir_, "127.0.0.2", {"--users", users});
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  struct Case {
    const char* name;
    httplib::Headers headers;
    int status;
  };
  // Each case is wrong in one respect. The wrong password differs from the right one only in a
  // small v, and the unknown user and tomas both send the password that is valid for ines.d.
  const Case cases[] = {
      {"no login", {}, 401},
      {"wrong password", {httplib::make_basic_authentication_header("ines.d", "chalk-violet-42")}, 401},
      {"unknown user", {httplib::make_basic_authentication_header("nobody", "chalk-Violet-42")}, 401},
      {"another user's password", {httplib::make_basic_authentication_header("tomas", "chalk-Violet-42")}, 401},
      {"not Basic", {{"Authorization", "Bearer chalk-Violet-42"}}, 401},
      {"bad base64", {{"Authorization", "Basic !!!!"}}, 401},
      {"right login", {httplib::make_basic_authentication_header("ines.d", "chalk-Violet-42")}, 200},
  };
  // The paths cover a page, a record, the style sheet, a download and a path that does not exist,
  // since the login has to come before any of them.
  for (const char* path : {"/", "/record/software/1", "/style.css", "/report/1.pdf", "/nowhere"}) {
    for (const Case& c : cases) {
      auto page = server.Get(path, c.headers);
      ASSERT_TRUE(page) << c.name;
      // Only a request with the right login learns that /nowhere does not exist. The others get
      // 401 there as everywhere else.
      const int expected = c.status == 200 && std::string(path) == "/nowhere" ? 404 : c.status;
      EXPECT_EQ(page->status, expected) << path << " " << c.name;
      if (c.status == 401) {
        EXPECT_EQ(page->body.find("S-1"), std::string::npos);
        // A 401 has to carry this header, as it is what makes a browser ask for the name and
        // password.
        EXPECT_EQ(page->get_header_value("WWW-Authenticate"), "Basic realm=\"QEL\", charset=\"UTF-8\"");
      }
    }
  }
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(server.Rest().find("Stopped"), std::string::npos);
  std::remove(users.c_str());
}

// A writer beside the server rewrites a record again and again, each time
// all of it one letter; every page shows one letter only. A record it adds
// is on the next page.
TEST_F(ServeTest, BesideAWriterEveryPageShowsWholeRecordsAndNewOnes) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  const records::DatabaseLayout& db = records::SoftwareLayout();
  // Both values are shared between the writer thread and the page loop, so they are atomic. All
  // other use of the data file waits until the writer is joined.
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  char* previous = getcwd(nullptr, 0);
  // The data file is opened by its bare name, so the process stays in dir_ until the file is
  // closed at the end of the test.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  keyed::InitKit();
  keyed::DataFile data;
  keyed::OpenFile(data, db.DataFileName, static_cast<std::int16_t>(db.RecordSize));
  ASSERT_TRUE(keyed::StatusOk);
  // As every writer of a data set other programs read does (the database
  // layer): its stores exclude the server's reads of the same bytes.
  keyed::ShareRecords(data);
  // Each field is filled to its full length with one letter, so a read that mixes two stores can
  // show both letters. The mark is set last, so that it stands whatever the loop has written.
  auto whole = [&](char letter) {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(db.RecordSize), 0);
    for (const records::Field& field : db.Fields) {
      records::SetFieldText(record.data(), field, std::string(field.MaxLength, letter));
    }
    records::SetFieldText(record.data(), db.MarkField, "S ");
    return record;
  };
  const auto a = whole('A');
  const auto b = whole('B');
  std::thread writer([&] {
    while (!stop) {
      // Even counts store the A record and odd ones the B record, so every store changes the
      // letters. The flush hands each store on to the file the server reads.
      keyed::PutRec(data, 2, (writes % 2 ? b : a).data());
      keyed::FlushFile(data);
      ++writes;
    }
  });
  // The writer is stopped and joined however the pages end, so that a
  // page that fails is shown rather than lost in a terminate.
  int pages = 0;
  std::string failure;
  // Both goals have to be met: after 300 pages with only 20 writes the loop goes on. The limit of
  // 5000 pages below ends it if the writer is stuck, and the count of writes checked afterwards
  // then fails.
  for (; pages < 300 || writes < 50; ++pages) {
    auto page = server.Get("/record/software/2");
    if (!page) {
      failure = "no answer";
      break;
    }
    const bool hasA = page->body.find("<dd>A") != std::string::npos;
    const bool hasB = page->body.find("<dd>B") != std::string::npos;
    // Exactly one letter may begin the values on a page. Both at once mean two stores were mixed,
    // and neither means the page did not show the record, for instance because it was an error
    // page.
    if (hasA == hasB) {
      failure = std::string(hasA ? "a page showed a record half written" : "a page showed no record") +
                " (status " + std::to_string(page->status) + ", after " + std::to_string(writes.load()) +
                " writes):\n" + page->body;
      break;
    }
    if (pages > 5000) break;
  }
  stop = true;
  writer.join();
  ASSERT_EQ(failure, "");
  EXPECT_GE(writes, 50);

  auto before = server.Get("/search?q=freshly-added");
  ASSERT_TRUE(before);
  // No hit beforehand proves that the one found later comes from the record added in between.
  EXPECT_NE(before->body.find("<span class=\"count\">0</span>"), std::string::npos);
  std::vector<std::uint8_t> added(static_cast<std::size_t>(db.RecordSize), 0);
  records::SetFieldText(added.data(), db.CodeIndex().KeyField, "S-NEW");
  records::SetFieldText(added.data(), Named(db, "SOFTWARE TITLE"), "freshly-added");
  records::SetFieldText(added.data(), db.MarkField, "S ");
  std::int32_t slot = 0;
  // The main thread uses the data file again only now, after the writer has been joined.
  keyed::AddRec(data, slot, added.data());
  keyed::FlushFile(data);
  // The same server is asked again without a restart, and in capitals, so the new record has to be
  // found at once and whatever the case.
  auto after = server.Get("/search?q=FRESHLY-ADDED");
  ASSERT_TRUE(after);
  EXPECT_NE(after->body.find(">S-NEW</a>"), std::string::npos);
  keyed::CloseFile(data);
  ASSERT_EQ(chdir(previous), 0);
  std::free(previous);
}

}  // namespace
}  // namespace servetest
