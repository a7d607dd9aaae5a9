// The HTTP side of qel serve, on libmicrohttpd. cpp-httplib (what served
// before) gives every connection a thread for as long as it lives and
// reads a request's head with a timeout per read only: a few slow clients
// trickling header bytes held every thread, and it has no bound per client
// address. Here a few network threads carry every connection, event-driven,
// so a connection costs no thread while it sends its head or waits for
// its body; connections are bounded in all and per client address; a
// request's head must be whole within a total deadline; the pages are
// made on threads the caller gives (Page), a streamed body on makers of
// its own, so that no page waits behind a big report.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "serve/Streamed.h"
#include "serve/WorkPool.h"

namespace serve {

struct HttpRequest {
  std::string Method;
  std::string Target;  // as sent: the path and the query, still percent-encoded
  std::string Path;    // decoded
  std::vector<std::pair<std::string, std::string>> Query;  // decoded, in order, repeats kept
  std::size_t HeaderCount = 0;
  std::size_t LongestHeader = 0;  // bytes of the longest header line
  std::string Authorization;
  std::string Peer;     // the client's address, without its port
  std::string Version;  // "HTTP/1.1"
  std::string Range;    // the Range header, empty when none
  bool HasIfRange = false;
  bool HasBody = false;
};

struct HttpAnswer {
  int Status = 200;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  // When set, the body instead: one page many answers share (a search's),
  // sent from where it is, not copied for each.
  std::shared_ptr<const std::string> SharedBody;
  BodyMaker Stream;  // when set, the body is made by it as it is sent (chunked)
  std::string User;  // the user it is for, for the access log; empty for none
};

struct HttpLimits {
  int Connections = 512;    // open at once, in all
  int PerAddress = 64;      // open at once from one client address
  int HeaderSeconds = 10;   // from a connection's start, or its previous answer, to a whole request head
  int IdleSeconds = 10;     // a connection that neither sends nor takes anything is closed
  int NetworkThreads = 1;
  int Makers = 1;           // threads making streamed bodies
};

class HttpDaemon {
 public:
  // Answers a request on the network thread when that is cheap (a refusal,
  // the style sheet); nullopt sends it to a worker.
  using Screen = std::function<std::optional<HttpAnswer>(const HttpRequest&)>;
  // Hands the answer over, from any thread, once.
  using Respond = std::function<void(HttpAnswer)>;
  // Called on the network thread for a request Screen did not answer; it
  // must not wait: it hands the request to threads of its own (a worker
  // pool, a shared search) that call `respond` when the answer is made.
  using Page = std::function<void(const HttpRequest&, Respond respond)>;

  // Every maker thread runs inside `scope`.
  HttpDaemon(const HttpLimits& limits, Screen screen, Page page, ThreadScope scope);
  ~HttpDaemon();
  HttpDaemon(const HttpDaemon&) = delete;
  HttpDaemon& operator=(const HttpDaemon&) = delete;

  // With `on`, every answer is logged on standard error, one line in the
  // common log format (ServerLog.h). Call before Listen.
  void LogAccess(bool on);

  // Listens on `host` (an IPv4 or IPv6 address) and `port` (0: a free one);
  // the port listened on, or 0 and why it cannot (the port in use, an
  // address not of this machine, a port below 1024 without the right).
  int Listen(const std::string& host, int port, std::string& error);
  // Stops taking requests, cuts the streamed bodies still being made,
  // lets the pages in progress finish, and closes every connection.
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace serve
