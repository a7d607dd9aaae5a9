// qel serve's logins as an attacker and an administrator meet them: the
// time of a refusal tells nothing of which names are users, guessing from
// one address is stopped for a while, every failure is logged, and the
// users file counts as it is now, without a restart. Each client sends
// from a loopback address of its own (127.x.y.z) where the rate limit
// must not be what is measured.
#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

#include "tests/qel/QelRun.h"
#include "tests/serve/RawAnswer.h"
#include "tests/serve/ServeFixture.h"

namespace servetest {
namespace {

void AddUser(const std::string& dir, const std::string& users, const std::string& name, const std::string& password) {
  auto add = e2e::RunWithoutTerminal(
      {"/bin/sh", "-c", "printf '" + password + "\\n' | " + QEL_PATH + " serve --users " + users + " --add-user " + name},
      dir);
  ASSERT_EQ(add.status, 0) << add.err;
}

std::string BasicValue(const std::string& name, const std::string& password) {
  return httplib::make_basic_authentication_header(name, password).second;  // "Basic ..."
}

RawAnswer Ask(const ServeProcess& server, const std::string& source, const std::string& target,
              const std::string& authorization) {
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\n" +
                              (authorization.empty() ? "" : "Authorization: " + authorization + "\r\n") +
                              "Connection: close\r\n\r\n";
  const std::vector<RawAnswer> answers = ReadAnswers(server.RawFrom(source, request));
  return answers.empty() ? RawAnswer{} : answers.front();
}

// Waits (a bounded while) until the server has printed `text` `count` times.
bool PrintedTimes(ServeProcess& server, const std::string& text, int count) {
  for (int i = 0; i < 600; ++i) {
    const std::string printed = server.Printed();
    int seen = 0;
    for (std::size_t at = printed.find(text); at != std::string::npos; at = printed.find(text, at + 1)) ++seen;
    if (seen >= count) return seen == count;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class LoginTest : public ServeTest {
 protected:
  void SetUp() override {
    ServeTest::SetUp();
    WriteSampleSet(dir_);
    users_ = dir_ + "/users";
    AddUser(dir_, users_, "ines.d", "chalk-Violet-42");
    AddUser(dir_, users_, "tomas", "another one");
  }
  std::string users_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

TEST_F(LoginTest, AnUnknownUserIsRefusedInTheTimeOfAWrongPassword) {
  ServeProcess server(dir_, "127.0.0.1", {"--users", users_, "--no-access-log"});
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  // Interleaved, so that a change of load on the machine falls on both.
  constexpr int kSamples = 41;
  std::vector<double> unknown, wrong;
  for (int i = 0; i < kSamples; ++i) {
    for (const bool known : {true, false}) {
      const std::string source = "127.20." + std::to_string(i) + "." + (known ? "1" : "2");
      const auto start = std::chrono::steady_clock::now();
      const RawAnswer answer = Ask(server, source, "/", BasicValue(known ? "ines.d" : "nobody.here", "guess-1"));
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      ASSERT_EQ(answer.Status, 401) << source;
      (known ? wrong : unknown).push_back(took.count());
    }
  }
  const double a = Median(unknown), b = Median(wrong);
  EXPECT_LT(std::max(a, b) / std::min(a, b), 2.0) << "unknown " << a * 1000 << " ms, wrong password " << b * 1000
                                                  << " ms";
  EXPECT_TRUE(PrintedTimes(server, "qel serve: failed login from 127.20.3.2 as \"nobody.here\"", 1)) << server.Printed();
  EXPECT_TRUE(PrintedTimes(server, "qel serve: failed login from 127.20.3.1 as \"ines.d\"", 1)) << server.Printed();
}

TEST_F(LoginTest, TooManyFailuresFromOneAddressAreRefusedForAWhile) {
  ServeProcess server(dir_, "127.0.0.1", {"--users", users_, "--login-lockout", "3"});
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  const std::string guesser = "127.21.0.1";
  const std::string right = BasicValue("ines.d", "chalk-Violet-42");
  // A login that works in between clears the failures before it; a header
  // that is no Basic login tries no password and is not counted.
  const std::pair<std::string, int> tries[] = {
      {"guess-1", 401}, {"guess-2", 401}, {"guess-3", 401}, {"guess-4", 401}, {"chalk-Violet-42", 200},
      {"guess-5", 401}, {"guess-6", 401}, {"guess-7", 401}, {"guess-8", 401}, {"", 401},
      {"guess-9", 401}, {"chalk-Violet-42", 429}, {"guess-10", 429},
  };
  for (const auto& [password, status] : tries) {
    const RawAnswer answer =
        Ask(server, guesser, "/", password.empty() ? "Basic !!!!" : BasicValue("ines.d", password));
    ASSERT_EQ(answer.Status, status) << password;
    if (status == 429) {
      const int retry = std::atoi(answer.Header("retry-after").c_str());
      EXPECT_GE(retry, 1);
      EXPECT_LE(retry, 3);
      EXPECT_NE(answer.Body.find("Too many failed logins from this address"), std::string::npos) << answer.Body;
    }
  }
  const RawAnswer api = Ask(server, guesser, "/api/v1/summary", right);
  EXPECT_EQ(api.Status, 429);
  EXPECT_EQ(api.Body, "{\"error\":\"Too many failed logins from this address: try again later.\"}\n");
  // Another address is not held up.
  EXPECT_EQ(Ask(server, "127.21.0.2", "/", right).Status, 200);
  EXPECT_TRUE(PrintedTimes(server, "qel serve: login refused from 127.21.0.1 as \"ines.d\": too many failed logins", 3))
      << server.Printed();
  // Once the lockout is over, the right password logs in again.
  int status = 0;
  for (int i = 0; i < 300 && status != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status = Ask(server, guesser, "/", right).Status;
    ASSERT_TRUE(status == 429 || status == 200) << status;
  }
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(PrintedTimes(server, "qel serve: failed login from 127.21.0.1 as \"ines.d\"", 9)) << server.Printed();
  EXPECT_TRUE(PrintedTimes(server, "qel serve: failed login from 127.21.0.1 as \"-\": not a Basic login", 1))
      << server.Printed();
}

TEST_F(LoginTest, TheUsersFileCountsAsItIsNow) {
  ServeProcess server(dir_, "127.0.0.1", {"--users", users_});
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  int source = 0;
  const auto statusOf = [&](const std::string& name, const std::string& password) {
    ++source;  // each try from an address of its own: the rate limit is not tested here
    return Ask(server, "127.22." + std::to_string(source / 200) + "." + std::to_string(source % 200 + 1), "/",
               BasicValue(name, password))
        .Status;
  };
  // Polls, a bounded while, until `name` gets `expected`.
  const auto becomes = [&](const std::string& name, const std::string& password, int expected) {
    for (int i = 0; i < 300; ++i) {
      if (statusOf(name, password) == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  EXPECT_EQ(statusOf("mara", "quartz-Lamp-7"), 401);
  AddUser(dir_, users_, "mara", "quartz-Lamp-7");
  EXPECT_TRUE(becomes("mara", "quartz-Lamp-7", 200));
  AddUser(dir_, users_, "mara", "new-Quartz-8");  // a new password
  EXPECT_TRUE(becomes("mara", "quartz-Lamp-7", 401));
  EXPECT_EQ(statusOf("mara", "new-Quartz-8"), 200);
  // A file that is not well-formed leaves the users as they were.
  const std::string before = Shell("cat " + users_);
  {
    std::ofstream broken(users_ + ".new");
    broken << before << "not a user line\n";
  }
  ASSERT_EQ(std::rename((users_ + ".new").c_str(), users_.c_str()), 0);
  EXPECT_EQ(statusOf("ines.d", "chalk-Violet-42"), 200);
  EXPECT_EQ(statusOf("mara", "new-Quartz-8"), 200);
  EXPECT_TRUE(PrintedTimes(server,
                           "qel serve: warning: " + users_ +
                               " line 4 is not NAME:HASH; the users read before still log in",
                           1))
      << server.Printed();
  // Nor does one too large to be a user file, which is not read at all.
  ASSERT_EQ(truncate(users_.c_str(), 64 * 1024 * 1024), 0);
  EXPECT_EQ(statusOf("ines.d", "chalk-Violet-42"), 200);
  EXPECT_TRUE(PrintedTimes(server,
                           "qel serve: warning: the user file " + users_ +
                               " is larger than 1048576 bytes, which no user file is; the users read before still "
                               "log in",
                           1))
      << server.Printed();
}

// Many logins at once, some failing, while the file is rewritten: each
// gets its own answer (and under ThreadSanitizer, the shared table of
// failures and the users read again show no race).
TEST_F(LoginTest, ManyLoginsAtOnceWhileTheFileChanges) {
  ServeProcess server(dir_, "127.0.0.1", {"--users", users_});
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  constexpr int kClients = 8;
  constexpr int kTries = 12;
  std::vector<std::string> failures(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < kTries; ++i) {
        // A wrong password every third try, at most four from an address.
        const bool right = i % 3 != 0;
        const std::string source = "127.24." + std::to_string(c) + "." + std::to_string(i / 3 + 1);
        const RawAnswer answer =
            Ask(server, source, i % 2 ? "/api/v1/summary" : "/", BasicValue("ines.d", right ? "chalk-Violet-42" : "no"));
        if (answer.Status != (right ? 200 : 401)) {
          failures[c] += source + " got " + std::to_string(answer.Status) + "\n";
        }
      }
    });
  }
  for (int i = 0; i < 4; ++i) AddUser(dir_, users_, "extra" + std::to_string(i), "pass-" + std::to_string(i));
  for (std::thread& client : clients) client.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(Ask(server, "127.24.200.1", "/", BasicValue("extra3", "pass-3")).Status, 200);
}

TEST_F(LoginTest, TheSchemeNameIsMatchedWithoutRegardToCase) {
  ServeProcess server(dir_, "127.0.0.1", {"--users", users_});
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  const std::string encoded = BasicValue("tomas", "another one").substr(6);
  for (const std::string scheme : {"Basic", "basic", "BASIC", "bAsIc"}) {
    EXPECT_EQ(Ask(server, "127.23.0.1", "/", scheme + " " + encoded).Status, 200) << scheme;
  }
  const RawAnswer page = Ask(server, "127.23.0.2", "/", "");
  EXPECT_EQ(page.Status, 401);
  EXPECT_EQ(page.Header("www-authenticate"), "Basic realm=\"QEL\", charset=\"UTF-8\"");
  EXPECT_NE(page.Body.find("This inventory needs the login of one of its users."), std::string::npos) << page.Body;
  const RawAnswer api = Ask(server, "127.23.0.2", "/api/v1/summary", "Basic " + BasicValue("tomas", "x").substr(6));
  EXPECT_EQ(api.Status, 401);
  EXPECT_EQ(api.Body, "{\"error\":\"This inventory needs the login of one of its users.\"}\n");
  // The access log names the user.
  EXPECT_TRUE(PrintedTimes(server, "127.23.0.1 - tomas [", 4)) << server.Printed();
}

}  // namespace
}  // namespace servetest
