// qel serve with many clients at once: every answer whole and the same as
// on a quiet server, no page waiting behind the report PDFs being made,
// and clients that hold connections open (slow request heads, many
// connections from one address) leaving the others served. All traffic is
// on loopback, bounded in count.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "serve/Server.h"
#include "tests/safety/Fixture.h"
#include "tests/serve/ServeFixture.h"

namespace servetest {
namespace {


// The sample set and `count` more records in each database.
void WriteLargerSet(const std::string& dir, int count) {
  WriteSampleSet(dir);
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  for (const records::DatabaseLayout* db : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    safety::WriteDatabase(*db, safety::SampleSlots(*db, count, 9));
  }
  ASSERT_EQ(chdir(previous), 0);
  std::free(previous);
}

// A connection from a source address of the client's choosing (any of
// 127.0.0.0/8), sending what the test says.
class RawClient {
 public:
  RawClient(const std::string& from, int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
  }
  ~RawClient() { close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return connected_; }
  bool Send(const std::string& bytes) { return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
  // True when the server ended the connection (or sent something) within
  // `ms`; false when it is still open and silent.
  bool EndsWithin(int ms) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  }
  // Asks for the start page and reads the whole answer, leaving the
  // connection open: once answered, the server has surely taken it in.
  bool AnsweredKeepingAlive() {
    if (!Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n")) return false;
    std::string answer;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    std::size_t whole = std::string::npos;
    while (whole == std::string::npos || answer.size() < whole) {
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      answer.append(buffer, n);
      if (headEnd == std::string::npos && (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
        std::size_t length = answer.find("Content-Length: ");
        if (length == std::string::npos || length > headEnd) return false;
        whole = headEnd + 4 + std::stoul(answer.substr(length + 16));
      }
    }
    return answer.rfind("HTTP/1.1 200 ", 0) == 0;
  }
  // The rest of what the server sends, until it closes.
  std::string Rest() {
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd_, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    return answer;
  }

 private:
  int fd_;
  bool connected_ = false;
};

bool WholePdf(const std::string& body) {
  return body.rfind("%PDF-", 0) == 0 && body.find("%%EOF", body.size() - 32) != std::string::npos;
}

// Many clients at once ask for searches, record pages, report pages and
// CSV and PDF downloads: each answer is the same as the quiet server gave.
// (Run under ThreadSanitizer too, by scripts/test.sh --tsan: the server
// then ends with a failure at the first data race.)
TEST_F(ServeTest, ManyClientsAtOnceGetWholeAndRightAnswers) {
  WriteLargerSet(dir_, 1500);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  const std::vector<std::string> targets = {
      "/",
      "/search?q=acct",
      "/search?q=C01",
      "/search?q=widget",
      "/search?q=SHIPPING",
      "/record/software/1",
      "/record/software/700",
      "/record/hardware/1200",
      "/list/hardware/department",
      "/report/6?name=ACCT",
      "/report/1?page=2",
      "/report/5.csv",
      "/report/2.csv?name=SHIPPING",
      "/report/7.pdf?name=NORTH",
  };
  std::map<std::string, std::string> quiet;
  for (const std::string& target : targets) {
    auto page = server.Get(target);
    ASSERT_TRUE(page) << target;
    ASSERT_EQ(page->status, 200) << target;
    quiet[target] = page->body;
  }
  ASSERT_TRUE(WholePdf(quiet["/report/7.pdf?name=NORTH"]));
  ASSERT_GT(quiet["/report/5.csv"].size(), 1500u * 20);

  constexpr int kClients = 12;
  constexpr int kRequestsEach = 30;
  std::atomic<int> wrong{0};
  std::vector<std::string> failures(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", server.Port());
      client.set_read_timeout(120, 0);
      for (int i = 0; i < kRequestsEach; ++i) {
        const std::string& target = targets[static_cast<std::size_t>(c * 7 + i) % targets.size()];
        auto page = client.Get(target);
        const bool pdf = target.find(".pdf") != std::string::npos;
        const bool right = page && page->status == 200 &&
                           (pdf ? WholePdf(page->body) && page->body.size() == quiet[target].size()
                                : page->body == quiet[target]);
        if (!right) {
          ++wrong;
          failures[static_cast<std::size_t>(c)] = target + (page ? " status " + std::to_string(page->status) : " no answer");
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(server.Stop(), 0) << server.Rest();
  EXPECT_EQ(server.Rest().find("ThreadSanitizer"), std::string::npos) << server.Rest();
}

// While three clients download the PDF of every hardware record (each
// some seconds in the making), the start page, a record page and a search
// are answered before the PDFs are done, and the PDFs come whole. (With one
// kit state for the process, a page waited for every PDF begun before it.)
// What is checked is the order of the answers, not how long they took, so
// that a loaded machine slows both sides alike.
TEST_F(ServeTest, NoPageWaitsBehindReportPdfsBeingMade) {
  WriteLargerSet(dir_, 20000);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  ASSERT_TRUE(server.Get("/search?q=warm"));  // the search image read before the PDFs start
  std::atomic<int> pdfsAsked{0};
  std::atomic<int> pdfsDone{0};
  std::atomic<int> pdfsWhole{0};
  std::vector<std::thread> downloads;
  for (int d = 0; d < 3; ++d) {
    downloads.emplace_back([&] {
      httplib::Client client("127.0.0.1", server.Port());
      client.set_read_timeout(600, 0);
      ++pdfsAsked;
      auto pdf = client.Get("/report/1.pdf");
      if (pdf && pdf->status == 200 && WholePdf(pdf->body)) ++pdfsWhole;
      ++pdfsDone;
    });
  }
  while (pdfsAsked < 3) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the requests reach the server
  int pagesWithPdfsUnderWay = 0;
  for (const char* target : {"/", "/record/hardware/17", "/search?q=C1999", "/", "/"}) {
    auto page = server.Get(target);
    ASSERT_TRUE(page) << target;
    EXPECT_EQ(page->status, 200) << target;
    if (pdfsDone == 0) ++pagesWithPdfsUnderWay;
  }
  for (std::thread& t : downloads) t.join();
  EXPECT_EQ(pdfsWhole, 3);
  EXPECT_GE(pagesWithPdfsUnderWay, 3) << "pages were answered only once a PDF was done";
}

// More clients than the server has threads send half a request head and
// wait, from several addresses: others are served all the same, while the
// slow ones are still connected.
TEST_F(ServeTest, SlowRequestHeadsBeyondTheThreadCountLeaveOthersServed) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1", {"--header-timeout", "600"});
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  // More than the threads of any server that gives each connection one (cpp-httplib had 64).
  const int threads = std::max(72, static_cast<int>(std::thread::hardware_concurrency()) * 4 + 8);
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < threads; ++i) {
    const std::string from = "127.0.0." + std::to_string(2 + i % 4);
    slow.push_back(std::make_unique<RawClient>(from, server.Port()));
    ASSERT_TRUE(slow.back()->Connected());
    ASSERT_TRUE(slow.back()->Send("GET /search?q=widget HTTP/1.1\r\nHost: x\r\nX-Slow: "));
  }
  for (const char* target : {"/", "/search?q=widget", "/record/software/1"}) {
    auto page = server.Get(target);
    ASSERT_TRUE(page) << target;
    EXPECT_EQ(page->status, 200) << target;
  }
  int stillOpen = 0;
  for (auto& client : slow) stillOpen += client->EndsWithin(0) ? 0 : 1;
  EXPECT_EQ(stillOpen, threads);
}

// A client that sends its head a byte at a time, fast enough for any
// timeout per read, is cut off at the total deadline and never answered.
TEST_F(ServeTest, ARequestHeadMustBeWholeWithinTheDeadline) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1", {"--header-timeout", "1"});
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  const std::string head = "GET / HTTP/1.1\r\nHost: x\r\nX-Trickle: " + std::string(60, 'a') + "\r\n\r\n";
  RawClient trickler("127.0.0.1", server.Port());
  ASSERT_TRUE(trickler.Connected());
  std::size_t sent = 0;
  bool cut = false;
  for (; sent < head.size() && !cut; ++sent) {
    trickler.Send(head.substr(sent, 1));
    cut = trickler.EndsWithin(100);
  }
  EXPECT_TRUE(cut) << "the whole head went through, a byte every 100 ms";
  EXPECT_LT(sent, head.size());
  EXPECT_EQ(trickler.Rest().find("200 OK"), std::string::npos);
  // A head sent at once on a new connection is answered.
  auto page = server.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

// One address holds every connection it may; the next one from it is
// closed unanswered, while another address is served. Each held
// connection is answered once first: a connection the kernel has queued
// but the server not yet taken in would let the one too many slip ahead.
TEST_F(ServeTest, ConnectionsFromOneAddressAreBounded) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < serve::kMostPerAddress; ++i) {
    held.push_back(std::make_unique<RawClient>("127.0.0.9", server.Port()));
    ASSERT_TRUE(held.back()->Connected());
    ASSERT_TRUE(held.back()->AnsweredKeepingAlive()) << "connection " << i;
  }
  for (auto& client : held) ASSERT_FALSE(client->EndsWithin(0));
  RawClient oneTooMany("127.0.0.9", server.Port());
  oneTooMany.Send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(oneTooMany.Rest(), "");
  auto page = server.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  held.pop_back();
  // With one of its connections closed the address is served again.
  for (int tries = 0; tries < 50; ++tries) {
    RawClient again("127.0.0.9", server.Port());
    again.Send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    if (again.Rest().find("200 OK") != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "a connection closed did not make room for another";
}

}  // namespace
}  // namespace servetest
