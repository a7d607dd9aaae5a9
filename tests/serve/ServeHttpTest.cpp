// qel serve as HTTP clients expect it, over raw sockets: ranges, several
// requests on one connection, bodies refused, a client that half-closes,
// a short body on every error, the access log, and what it says at start.
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/qel/QelRun.h"
#include "tests/serve/RawAnswer.h"
#include "tests/serve/ServeFixture.h"

namespace servetest {
namespace {

// Ends a request head and asks the server to close after its answer, so the end of the connection
// marks the end of what is read. HTTP/1.1 requires the Host line.
const std::string kEnd = "Host: x\r\nConnection: close\r\n\r\n";

// Sends one request on a connection of its own and parses what comes back. `head` must be true for
// a HEAD request, whose answer may announce a length but carries no body.
RawAnswer One(ServeProcess& server, const std::string& request, bool head = false) {
  const std::vector<RawAnswer> answers = ReadAnswers(server.Raw(request), head);
  // EXPECT, because ASSERT works only in functions that return void. The test goes on with an
  // empty RawAnswer, since front() on an empty vector would be undefined.
  EXPECT_EQ(answers.size(), 1u) << request;
  return answers.empty() ? RawAnswer{} : answers.front();
}

TEST_F(ServeTest, RangesGetTheirBytesOrTheWholeBody) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  // The expected parts are cut from this body, so the page must come out the same on each request.
  const std::string whole = One(server, "GET /reports HTTP/1.1\r\n" + kEnd).Body;
  const std::string csv = One(server, "GET /report/1.csv HTTP/1.1\r\n" + kEnd).Body;
  // The cases take substr(50) and bytes 10-19, which need a page longer than that; substr past the
  // end throws. The CSV must exceed the ten bytes asked for, or a partial answer would look like a
  // whole one.
  ASSERT_GT(whole.size(), 100u);
  ASSERT_GT(csv.size(), 20u);
  const std::string size = std::to_string(whole.size());
  struct Case {
    const char* name;
    std::string target, headers;
    int status;
    // An empty contentRange means the header must be absent or empty. The body is not compared for
    // a 416.
    std::string body, contentRange;
  };
  // Both ends of a range are inclusive and the last position is size - 1. For a page of 3000
  // bytes, "bytes=-7" gives "bytes 2993-2999/3000", and "bytes=5-99999999" is cut to "bytes
  // 5-2999/3000". Only a start past the end is a 416. Ranges the server does not serve (several,
  // another unit, reversed, with If-Range, or on a streamed CSV) are ignored, and the whole body
  // comes with 200.
  const Case cases[] = {
      {"first bytes", "/reports", "Range: bytes=0-9\r\n", 206, whole.substr(0, 10), "bytes 0-9/" + size},
      {"middle", "/reports", "Range: bytes=10-19\r\n", 206, whole.substr(10, 10), "bytes 10-19/" + size},
      {"from an offset on", "/reports", "Range: bytes=50-\r\n", 206, whole.substr(50),
       "bytes 50-" + std::to_string(whole.size() - 1) + "/" + size},
      {"the last bytes", "/reports", "Range: bytes=-7\r\n", 206, whole.substr(whole.size() - 7),
       "bytes " + std::to_string(whole.size() - 7) + "-" + std::to_string(whole.size() - 1) + "/" + size},
      {"end past the end", "/reports", "Range: bytes=5-99999999\r\n", 206, whole.substr(5),
       "bytes 5-" + std::to_string(whole.size() - 1) + "/" + size},
      {"unit in capitals", "/reports", "Range: BYTES=0-0\r\n", 206, whole.substr(0, 1), "bytes 0-0/" + size},
      {"past the end", "/reports", "Range: bytes=99999999-\r\n", 416, "", "bytes */" + size},
      {"several ranges", "/reports", "Range: bytes=0-1,5-6\r\n", 200, whole, ""},
      {"another unit", "/reports", "Range: items=0-1\r\n", 200, whole, ""},
      {"malformed", "/reports", "Range: bytes=9-2\r\n", 200, whole, ""},
      {"with If-Range", "/reports", "Range: bytes=0-9\r\nIf-Range: \"x\"\r\n", 200, whole, ""},
      {"a streamed download", "/report/1.csv", "Range: bytes=0-9\r\n", 200, csv, ""},
  };
  for (const Case& c : cases) {
    const RawAnswer answer = One(server, "GET " + c.target + " HTTP/1.1\r\n" + c.headers + kEnd);
    EXPECT_EQ(answer.Status, c.status) << c.name;
    EXPECT_EQ(answer.Header("content-range"), c.contentRange) << c.name;
    // A 416 carries a message with the real size instead of page bytes.
    if (c.status == 416) {
      EXPECT_NE(answer.Body.find("past the end, " + size + " bytes"), std::string::npos) << answer.Body;
    } else {
      EXPECT_EQ(answer.Body, c.body) << c.name;
    }
  }
  // This relies on the summary being at most 900 bytes; a longer one would make the range valid
  // and the answer a 206. The nine characters compared below are exactly the opening of a JSON
  // error.
  const RawAnswer json = One(server, "GET /api/v1/summary HTTP/1.1\r\nRange: bytes=900-\r\n" + kEnd);
  EXPECT_EQ(json.Status, 416);
  EXPECT_EQ(json.Body.substr(0, 9), "{\"error\":");
}

TEST_F(ServeTest, RequestsOnOneConnectionAreAnsweredInOrder) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  // Without a Connection header an HTTP/1.1 connection stays open for the next request.
  const std::string keep = "Host: x\r\n\r\n";
  const std::vector<std::string> targets = {"/reports", "/nowhere", "/api/v1/summary", "/search?q=widget",
                                            "/record/software/1", "/api/v1/software/S-2"};
  std::string pipelined;
  std::vector<std::string> alone;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // Only the last request asks for the close; one sent earlier would end the connection before
    // the remaining requests were answered.
    pipelined += "GET " + targets[i] + " HTTP/1.1\r\n" + (i + 1 < targets.size() ? keep : kEnd);
    alone.push_back(One(server, "GET " + targets[i] + " HTTP/1.1\r\n" + kEnd).Body);
  }
  // All requests go out together, before any answer is read. Answers carry no mark of their
  // request, so position alone pairs them, and each body is compared with the one its target got
  // on a separate connection. The 404 in second place shows that an error does not end the
  // connection.
  const std::vector<RawAnswer> answers = ReadAnswers(server.Raw(pipelined));
  ASSERT_EQ(answers.size(), targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(answers[i].Status, targets[i] == "/nowhere" ? 404 : 200) << targets[i];
    EXPECT_EQ(answers[i].Body, alone[i]) << targets[i];
  }
}

// A client that shuts its sending side after the request (nc -N, many
// health checks) still gets its answer.
TEST_F(ServeTest, AClientThatHalfClosesGetsItsAnswer) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  for (const std::string target : {"/", "/search?q=widget", "/api/v1/summary", "/report/1.csv", "/nowhere"}) {
    // There is no "Connection: close" here, so the client's half-close is what tells the server
    // that no more requests follow.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string alone = One(server, "GET " + target + " HTTP/1.1\r\n" + kEnd).Body;
    // Whether the server sees the half-close before or after it has answered depends on timing, so
    // one success would prove little.
    for (int i = 0; i < 10; ++i) {
      const std::vector<RawAnswer> answers = ReadAnswers(server.RawFrom("", request, true));
      ASSERT_EQ(answers.size(), 1u) << target;
      EXPECT_EQ(answers[0].Status, target == "/nowhere" ? 404 : 200) << target;
      EXPECT_EQ(answers[0].Body, alone) << target;
    }
    // And as netcat sends it.
    if (access("/usr/bin/nc", X_OK) == 0) {
      // The doubled backslashes leave \r\n for the shell's printf to expand. The target stands
      // inside its format string and single quotes, so a target with a percent sign or a quote
      // would need escaping. The timeout keeps a connection that never ends from hanging the test.
      const std::string nc = Shell("printf 'GET " + target + " HTTP/1.1\\r\\nHost: x\\r\\n\\r\\n' | timeout 30 nc -N 127.0.0.1 " +
                                   std::to_string(server.Port()));
      const std::vector<RawAnswer> answers = ReadAnswers(nc);
      ASSERT_EQ(answers.size(), 1u) << target << "\n" << nc;
      EXPECT_EQ(answers[0].Body, alone) << target;
    }
  }
}

// Every refusal says why in a short body: JSON under /api/, HTML elsewhere.
TEST_F(ServeTest, EveryErrorHasAShortBodyAndBodiesAreRefused) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  struct Case {
    const char* name;
    std::string request;
    int status;
    std::string text;  // the body's message
  };
  // The length matches the five bytes of "hello", so the request is well-formed and the body alone
  // is the ground for refusal.
  const std::string body = "Content-Length: 5\r\n" + kEnd + "hello";
  // A text that starts with a brace is the exact JSON body; other texts need only occur in the
  // HTML. POST is a known method and gets 405, while BREW is not and gets 400 like a malformed
  // request. The long targets exceed 1,024 bytes by their 2000 letters alone.
  const Case cases[] = {
      {"GET with a body", "GET / HTTP/1.1\r\n" + body, 413, "A request with a body is refused: the server only reads."},
      {"HEAD with a body", "HEAD / HTTP/1.1\r\n" + body, 413, ""},
      {"GET with a chunked body", "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n" + kEnd + "5\r\nhello\r\n0\r\n\r\n",
       413, "A request with a body is refused: the server only reads."},
      {"API GET with a body", "GET /api/v1/summary HTTP/1.1\r\n" + body, 413,
       "{\"error\":\"A request with a body is refused: the server only reads.\"}\n"},
      {"POST", "POST / HTTP/1.1\r\n" + kEnd, 405, "Only GET and HEAD are answered."},
      {"API POST", "POST /api/v1/search HTTP/1.1\r\n" + kEnd, 405, "{\"error\":\"Only GET and HEAD are answered.\"}\n"},
      {"unknown method", "BREW / HTTP/1.1\r\n" + kEnd, 400, "The request cannot be read"},
      {"bad escape", "GET /search?q=%zz HTTP/1.1\r\n" + kEnd, 400, "The request cannot be read"},
      {"API bad escape", "GET /api/v1/search?q=%zz HTTP/1.1\r\n" + kEnd, 400,
       "{\"error\":\"The request cannot be read: a malformed target, query or header.\"}\n"},
      {"long target", "GET /" + std::string(2000, 'a') + " HTTP/1.1\r\n" + kEnd, 414, "over 1,024 bytes"},
      {"API long target", "GET /api/v1/" + std::string(2000, 'a') + " HTTP/1.1\r\n" + kEnd, 414,
       "{\"error\":\"The request target is over 1,024 bytes.\"}\n"},
      {"no such page", "GET /nowhere HTTP/1.1\r\n" + kEnd, 404, "There is no such page."},
  };
  for (const Case& c : cases) {
    const bool head = c.request.rfind("HEAD", 0) == 0;
    const RawAnswer answer = One(server, c.request, head);
    EXPECT_EQ(answer.Status, c.status) << c.name;
    // An answer to HEAD has no body, so only its status is checked.
    if (head) continue;
    if (c.text[0] == '{') {
      EXPECT_EQ(answer.Body, c.text) << c.name;
      EXPECT_EQ(answer.Header("content-type"), "application/json") << c.name;
    } else {
      EXPECT_NE(answer.Body.find(c.text), std::string::npos) << c.name << "\n" << answer.Body;
      EXPECT_EQ(answer.Header("content-type"), "text/html; charset=utf-8") << c.name;
      EXPECT_LT(answer.Body.size(), 4096u) << c.name;
    }
  }
  // A query value may hold '='.
  auto search = server.Get("/api/v1/search?q=a=b");
  ASSERT_TRUE(search);
  // The name ends at the first '=', and what follows, a second '=' included, is the value.
  EXPECT_NE(search->body.find("\"query\":\"a=b\""), std::string::npos) << search->body;
  auto page = server.Get("/search?q=a=b");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("<title>SEARCH: a=b"), std::string::npos) << page->body;
}

TEST_F(ServeTest, TheAccessLogHasALinePerRequestAndCanBeTurnedOff) {
  WriteSampleSet(dir_);
  {
    ServeProcess server(dir_, "127.0.0.1");
    ASSERT_NE(server.Port(), 0) << server.FirstLine();
    const std::string reports = One(server, "GET /reports HTTP/1.1\r\n" + kEnd).Body;
    // The log must show the target as it was sent. Were %22 decoded, the quote would end the
    // quoted request early and the pattern below would not match.
    const RawAnswer refused = One(server, "GET /nowhere?x=%22 HTTP/1.1\r\n" + kEnd);
    const std::string csv = One(server, "GET /report/1.csv HTTP/1.1\r\n" + kEnd).Body;
    One(server, "HEAD /reports HTTP/1.1\r\n" + kEnd, true);
    // The server is stopped before its output is read, so that the last request's line is in it.
    ASSERT_EQ(server.Stop(), 0);
    // The three groups are the request line, the status and the body size, with "-" where no body
    // was sent. Both dashes after the address are fixed, as nobody logs in here.
    const std::regex line(
        R"re(127\.0\.0\.1 - - \[[0-3][0-9]/[A-Z][a-z][a-z]/20[0-9][0-9]:[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9]{4}\] "([^"]*)" ([0-9]{3}) ([0-9]+|-))re");
    std::vector<std::string> logged;
    std::istringstream lines(server.Rest());
    for (std::string text; std::getline(lines, text);) {
      std::smatch m;
      // The whole line must match, so the server's other messages are passed over, but a malformed
      // log line is too; the count below catches that.
      if (std::regex_match(text, m, line)) logged.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
    }
    const std::vector<std::string> expected = {
        "GET /reports HTTP/1.1 200 " + std::to_string(reports.size()),
        "GET /nowhere?x=%22 HTTP/1.1 400 " + std::to_string(refused.Body.size()),
        "GET /report/1.csv HTTP/1.1 200 " + std::to_string(csv.size()),
        "HEAD /reports HTTP/1.1 200 -",
    };
    // The requests ran one after another, so their lines have a fixed order. The count must hold
    // before the lines are indexed.
    ASSERT_EQ(logged.size(), 4u) << server.Rest();
    EXPECT_EQ(logged[0], expected[0]);
    EXPECT_EQ(logged[1], expected[1]);
    EXPECT_EQ(logged[2], expected[2]);
    EXPECT_EQ(logged[3], expected[3]);
  }
  ServeProcess quiet(dir_, "127.0.0.1", {"--no-access-log"});
  ASSERT_NE(quiet.Port(), 0) << quiet.FirstLine();
  One(quiet, "GET /reports HTTP/1.1\r\n" + kEnd);
  ASSERT_EQ(quiet.Stop(), 0);
  EXPECT_EQ(quiet.Rest(), "Stopped\n");
}

// The log's reader gone (qel serve 2>&1 | head), the server goes on: here
// from its first warning on (there is no data set) and every request's line.
TEST_F(ServeTest, AServerWhoseLogReaderWentAwayGoesOn) {
  int out[2], log[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(log), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(log[1], STDERR_FILENO);
    // The child must drop its own copy of log[0] as well: a pipe counts as having a reader while
    // any process holds that end, and writes to it would then succeed.
    for (int fd : {out[0], out[1], log[0], log[1]}) close(fd);
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it (this test program ignores it)
    execl(QEL_PATH, QEL_PATH, "-C", dir_.c_str(), "serve", "--listen", "127.0.0.1:0", nullptr);
    // Reached only if execl fails. _exit leaves without running the test program's exit handlers
    // or flushing its buffers a second time.
    _exit(127);
  }
  // With this write end still open here, fgets would wait forever if the child died before
  // printing.
  close(out[1]);
  close(log[1]);
  close(log[0]);  // nobody reads the log
  std::FILE* printed = fdopen(out[0], "r");
  char line[256] = "";
  ASSERT_NE(std::fgets(line, sizeof line, printed), nullptr);
  const std::string first = line;
  ASSERT_EQ(first.rfind("Serving http://127.0.0.1:", 0), 0u) << first;
  // Port 0 let the system choose, so the real port is read after the last colon; stoi stops at the
  // first character that is no digit.
  httplib::Client client("127.0.0.1", std::stoi(first.substr(first.rfind(':') + 1)));
  for (int i = 0; i < 5; ++i) {
    auto page = client.Get("/reports");
    ASSERT_TRUE(page) << "request " << i;
    EXPECT_EQ(page->status, 200);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // Closed only after the server has ended, so that its standard output keeps a reader through the
  // shutdown. This also closes out[0], which the stream took over.
  std::fclose(printed);
  // WIFEXITED is false for a process ended by a signal, so a death by SIGPIPE fails here, as does
  // a SIGTERM that was not handled.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ServeTest, AtStartItSaysWhyItCannotListenAndWhenThereIsNoDataSet) {
  {
    ServeProcess bare(dir_, "127.0.0.1");
    ASSERT_NE(bare.Port(), 0) << bare.FirstLine();
    // The first server still holds this port, so the second cannot start: its Port() stays 0 and
    // its first line is the error.
    ServeProcess second(dir_, "127.0.0.1", {}, bare.Port());
    EXPECT_EQ(second.Port(), 0);
    EXPECT_EQ(second.FirstLine(), "qel serve: cannot listen on 127.0.0.1:" + std::to_string(bare.Port()) +
                                      ": the port is in use (another server on it?)\n");
    EXPECT_EQ(second.Wait(), 2);
    ASSERT_EQ(bare.Stop(), 0);
    // The warning names the resolved path, which differs from dir_ when the temporary directory
    // lies behind a symbolic link.
    EXPECT_NE(bare.Rest().find("qel serve: warning: " + std::filesystem::canonical(dir_).string() +
                               " holds no data set"),
              std::string::npos)
        << bare.Rest();
  }
  WriteSampleSet(dir_);
  ServeProcess served(dir_, "127.0.0.1");
  ASSERT_NE(served.Port(), 0) << served.FirstLine();
  ASSERT_EQ(served.Stop(), 0);
  // The same directory now holds a data set, which shows that the warning depends on the data and
  // is not printed at every start.
  EXPECT_EQ(served.Rest().find("warning"), std::string::npos) << served.Rest();
}

}  // namespace
}  // namespace servetest
