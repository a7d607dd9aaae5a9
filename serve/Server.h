// qel serve's HTTP server (HttpDaemon.h): routes, checks on every request,
// the login, and a clean end on Ctrl-C and SIGTERM.
//
// Every request is checked before it is routed: GET and HEAD only (405;
// an unknown method 400), at most kMaxHeaders header lines (431), each
// at most 8 KiB (400), a target of at most kMaxTarget bytes (414) with
// well-formed percent escapes (400), only the query names of its page,
// each value at most kMaxValue bytes of UTF-8 that code page 437 can hold
// (400). Bodies are refused (413), a GET's too. Unknown paths are 404:
// only the pages and the API (Api.h) are ever served, never a file. Every
// refusal has a short body (Answers.h).
//
// With a users file, every request needs a login (Basic, the scheme in any
// case): Users.h reads the file again when it changes and takes as long
// for an unknown name as for a wrong password; LoginGuard.h refuses an
// address that failed too often (429). Every failure is logged, and every
// answer in the access log (ServerLog.h) unless turned off.
//
// Against clients that hold connections open: at most kMostConnections at
// once, kMostPerAddress of them from one address (more are closed at
// once); a request's head must be whole within HeaderSeconds of the
// connection's start or of the previous answer, and a connection that
// neither sends nor takes anything for kIdleSeconds is closed.
#pragma once

#include <cstddef>
#include <string>

#include "serve/LoginGuard.h"

namespace serve {

constexpr std::size_t kMaxTarget = 1024;
constexpr std::size_t kMaxValue = 80;
constexpr std::size_t kMaxHeaders = 64;
constexpr int kMostConnections = 512;
constexpr int kMostPerAddress = 128;
constexpr int kHeaderSeconds = 10;
constexpr int kIdleSeconds = 10;

struct ServeOptions {
  std::string Host = "127.0.0.1";
  int Port = 8080;          // 0: a free port
  std::string UsersFile;    // empty: no login
  int HeaderSeconds = kHeaderSeconds;
  int LockoutSeconds = kLockoutSeconds;  // LoginGuard.h
  bool AccessLog = true;    // one line a request on standard error
};

// Loopback is exactly 127.0.0.1 and ::1: any other address (127.0.0.2
// included) needs the user file.
bool IsLoopback(const std::string& host);

// Parses "ADDR:PORT", "[ADDR]:PORT" or "PORT"; false when malformed.
bool ParseListen(const std::string& text, std::string& host, int& port);

// Serves the data set of the current directory until SIGINT or SIGTERM;
// prints "Serving http://HOST:PORT/" once listening. False when it could not
// start or listen (the reason on standard error).
bool Serve(const ServeOptions& options);

}  // namespace serve
