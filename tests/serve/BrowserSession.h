// A headless Chromium the tests drive as a user would, over its DevTools
// pipe (--remote-debugging-pipe: JSON messages ended by a NUL byte on the
// browser's descriptors 3 and 4): open a page at a given screen size,
// click a link and wait for the page it leads to, read the page through
// an expression, take a screenshot, and collect every console message,
// script error and refused load on the way.
//
// Started with the flags that keep it from reaching anything but the
// server under test, a profile of its own, and no sandbox only when the
// tests run as root (where Chromium refuses to start with one).
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace servetest {

class BrowserSession {
 public:
  using Json = nlohmann::json;

  // A browser with its profile under `work`, showing pages `width` by
  // `height` CSS pixels (a phone's screen when `phone`: its viewport meta
  // tag is taken as a phone takes it).
  BrowserSession(const std::string& work, int width, int height, bool phone);
  ~BrowserSession();
  BrowserSession(const BrowserSession&) = delete;
  BrowserSession& operator=(const BrowserSession&) = delete;

  // False when the browser did not start or its page could not be set up.
  bool Ready() const { return !session_.empty(); }

  // Loads `url` and waits until it has loaded; false when it did not.
  bool Open(const std::string& url);
  // Clicks the first element `selector` matches and waits for the page it
  // leads to; false when none matches or no page loaded.
  bool Click(const std::string& selector);
  // The value of a script expression evaluated in the page (null when it
  // threw).
  Json Evaluate(const std::string& expression);
  // Writes the page as the screen shows it (its top part) to `png`.
  bool Screenshot(const std::string& png);

  // The console messages, script errors and refused loads seen so far,
  // one a line, each with the address of its page.
  const std::vector<std::string>& Complaints() const { return complaints_; }

 private:
  // Sends a command (to the page's session unless `toBrowser`) and returns
  // its result; collects the events that come before it.
  Json Command(const std::string& method, const Json& params, bool toBrowser = false);
  // Reads messages until an event named `method` of the page's session
  // comes; false when none comes in time.
  bool WaitForEvent(const std::string& method);
  bool ReadMessage(Json& message);
  void Note(const Json& event);

  pid_t pid_ = -1;
  int toBrowser_ = -1;
  int fromBrowser_ = -1;
  std::string pending_;  // bytes read after the last whole message
  int nextId_ = 1;
  std::string session_;
  std::vector<Json> events_;  // events not yet waited for
  std::vector<std::string> complaints_;
};

}  // namespace servetest
