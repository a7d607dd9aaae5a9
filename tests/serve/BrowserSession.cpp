/*
 * Runs a Chromium child process and exchanges NUL-ended JSON with it over two pipes. Command sends
 * one request and reads until the answer with its id comes; events met on the way pass through
 * Note, which keeps complaints, and queue in events_ for WaitForEvent. Nothing reads the pipe
 * between calls, so a late complaint is noticed only during the next Command or WaitForEvent. Page
 * commands need the session_ the constructor stores, so check Ready first.
 */
#include "tests/serve/BrowserSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>

namespace servetest {

namespace {

// However loaded the machine, a page of the test's server loads in far
// less: this only keeps a browser that hangs from hanging the test.
constexpr auto kPatience = std::chrono::seconds(120);

// Gathers six bits a character and gives out a byte once eight are there. In "TWFu", T is 19 and W
// is 22: of these twelve bits the top eight make 77, "M", and four stay for the next byte. Padding
// is skipped and leftover bits are dropped.
std::string Base64Decoded(const std::string& text) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    int digit = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
    if (digit < 0) continue;
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace

BrowserSession::BrowserSession(const std::string& work, int width, int height, bool phone) {
  int commands[2], answers[2];
  if (pipe2(commands, O_CLOEXEC) != 0) return;
  if (pipe2(answers, O_CLOEXEC) != 0) return;
  // Profile and log names carry the width, so sessions of different widths can share one `work`
  // directory.
  std::vector<std::string> args = {"chromium",
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--hide-scrollbars",
                                   "--remote-debugging-pipe",
                                   "--user-data-dir=" + work + "/profile-" + std::to_string(width),
                                   "about:blank"};
  if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(commands[0], 3);  // the browser reads its commands from 3, answers on 4
    dup2(answers[1], 4);
    const int quiet = open((work + "/chromium-" + std::to_string(width) + ".log").c_str(),
                           O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit, not exit: the forked copy must not run the test program's exit handlers or flush its
    // buffered output a second time.
    _exit(127);
  }
  close(commands[0]);
  // While this copy of the write end stayed open, a read could not report that the browser has
  // gone.
  close(answers[1]);
  toBrowser_ = commands[1];
  fromBrowser_ = answers[0];
  if (pid_ < 0) return;

  // No session exists yet, so this and the next command go to the browser itself. A failed Command
  // gives null, which contains nothing, and session_ stays empty.
  const Json target = Command("Target.createTarget", {{"url", "about:blank"}}, true);
  if (!target.contains("targetId")) return;
  const Json attached =
      Command("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, true);
  if (!attached.contains("sessionId")) return;
  session_ = attached["sessionId"].get<std::string>();
  for (const char* domain : {"Page.enable", "Runtime.enable", "Log.enable"}) Command(domain, Json::object());
  Command("Emulation.setDeviceMetricsOverride",
          {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", phone}});
}

BrowserSession::~BrowserSession() {
  if (pid_ > 0) {
    if (toBrowser_ >= 0) Command("Browser.close", Json::object(), true);
    // A browser that does not end by itself is ended (it is this test's own child).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    // WNOHANG gives 0 while the child still runs. After a SIGKILL the blocking waitpid reaps it,
    // so no zombie stays.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      usleep(20000);
    }
  }
  if (toBrowser_ >= 0) close(toBrowser_);
  if (fromBrowser_ >= 0) close(fromBrowser_);
}

// Takes the next message from pending_, reading more only while no NUL is there: one read may
// bring several messages or part of one. The deadline is set once, so bytes trickling in do not
// extend it. Timeout, a closed pipe and unparsable JSON all give false.
bool BrowserSession::ReadMessage(Json& message) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    const std::size_t end = pending_.find('\0');
    if (end != std::string::npos) {
      message = Json::parse(pending_.substr(0, end), nullptr, false);
      pending_.erase(0, end + 1);
      return !message.is_discarded();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fromBrowser_, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(fromBrowser_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

void BrowserSession::Note(const Json& event) {
  const std::string method = event.value("method", "");
  // Indexing a const Json with a missing key is undefined, hence the contains check.
  const Json& params = event.contains("params") ? event["params"] : Json::object();
  if (method == "Runtime.consoleAPICalled") {
    std::string text = "console." + params.value("type", "") + ":";
    for (const Json& arg : params["args"]) text += " " + arg.value("value", Json("")).dump();
    complaints_.push_back(text);
  } else if (method == "Runtime.exceptionThrown") {
    complaints_.push_back("script error: " + params["exceptionDetails"].dump());
  } else if (method == "Log.entryAdded") {
    const Json& entry = params["entry"];
    complaints_.push_back(entry.value("level", "") + ": " + entry.value("text", "") + " (" + entry.value("url", "") +
                          ")");
  }
}

// Null means failure, a protocol error included; a command with nothing to tell answers with an
// empty object instead. An answer bearing another id is passed over.
BrowserSession::Json BrowserSession::Command(const std::string& method, const Json& params, bool toBrowser) {
  const int id = nextId_++;
  Json command = {{"id", id}, {"method", method}, {"params", params}};
  if (!toBrowser) command["sessionId"] = session_;
  // Appending the literal "\0" would add nothing, as it counts as an empty C string.
  const std::string bytes = command.dump() + std::string(1, '\0');
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = write(toBrowser_, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return Json();
    sent += static_cast<std::size_t>(n);
  }
  Json message;
  while (ReadMessage(message)) {
    if (message.contains("id") && message["id"] == id) {
      return message.contains("result") ? message["result"] : Json();
    }
    if (message.contains("method")) {
      Note(message);
      // The load event may come before the command's own answer, so it is kept for WaitForEvent.
      events_.push_back(message);
    }
  }
  return Json();
}

bool BrowserSession::WaitForEvent(const std::string& method) {
  const auto matches = [&](const Json& event) {
    return event.value("method", "") == method && event.value("sessionId", "") == session_;
  };
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (matches(*it)) {
      // Older events go along with the match, so a later wait cannot go back to them.
      events_.erase(events_.begin(), it + 1);
      return true;
    }
  }
  events_.clear();
  Json message;
  while (ReadMessage(message)) {
    if (!message.contains("method")) continue;
    Note(message);
    if (matches(message)) return true;
  }
  return false;
}

bool BrowserSession::Open(const std::string& url) {
  // A load event already queued from an earlier page must not be taken for this one.
  events_.clear();
  const Json navigated = Command("Page.navigate", {{"url", url}});
  if (!navigated.is_object() || navigated.contains("errorText")) return false;
  return WaitForEvent("Page.loadEventFired");
}

bool BrowserSession::Click(const std::string& selector) {
  events_.clear();
  // Dumping the selector as JSON quotes and escapes it for the script: a[href="/x"] becomes
  // "a[href=\"/x\"]".
  const Json clicked = Evaluate("(() => { const e = document.querySelector(" + Json(selector).dump() +
                                "); if (!e) return false; e.click(); return true; })()");
  // Without a click no load would follow, so the wait, up to kPatience for each message, is
  // skipped.
  return clicked == true && WaitForEvent("Page.loadEventFired");
}

// The inner "result" describes the script's value. An expression giving undefined has no "value"
// there, so it yields null just as one that threw.
BrowserSession::Json BrowserSession::Evaluate(const std::string& expression) {
  const Json result = Command("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
  if (!result.is_object() || result.contains("exceptionDetails") || !result.contains("result")) return Json();
  return result["result"].value("value", Json());
}

bool BrowserSession::Screenshot(const std::string& png) {
  const Json shot = Command("Page.captureScreenshot", {{"format", "png"}});
  if (!shot.is_object() || !shot.contains("data")) return false;
  std::ofstream out(png, std::ios::binary);
  out << Base64Decoded(shot["data"].get<std::string>());
  return static_cast<bool>(out);
}

}  // namespace servetest
