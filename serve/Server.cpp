#include "serve/Server.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <iostream>
#include <optional>

#include "keyed/Keyed.h"
#include "keyed/ReaderKit.h"
#include "database/ReadPass.h"
#include "serve/Answers.h"
#include "serve/Api.h"
#include "serve/Html.h"
#include "serve/HttpDaemon.h"
#include "serve/LoginGuard.h"
#include "serve/ServerLog.h"
#include "serve/Pages.h"
#include "serve/Routes.h"
#include "serve/SharedSearch.h"
#include "serve/Users.h"
#include "serve/WorkPool.h"
#include "tools/DataSetFiles.h"

namespace serve {

bool IsLoopback(const std::string& host) { return host == "127.0.0.1" || host == "::1"; }

bool ParseListen(const std::string& text, std::string& host, int& port) {
  std::string portText = text;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find("]:");
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    portText = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
    if (host.find(':') != std::string::npos) return false;  // IPv6 goes in brackets
  }
  if (host.empty() || portText.empty() || portText.size() > 5) return false;
  for (char c : portText) {
    if (c < '0' || c > '9') return false;
  }
  port = std::stoi(portText);
  return port <= 65535;
}

namespace {

// A keyed-file error (a damaged file) ends the page, not the server.
struct KeyedFileError {
  int Code;
  std::string Text;
};
[[noreturn]] void ThrowKeyedError(int code, const std::string& text, bool) {
  throw KeyedFileError{code, text};
}

HttpAnswer Stylesheet() {
  HttpAnswer answer;
  answer.Headers = {{"Content-Type", "text/css; charset=utf-8"}, {"Cache-Control", "max-age=3600"}};
  answer.Body = std::string(kStylesheet);
  return answer;
}

HttpAnswer DamagedAnswer(const KeyedFileError& error, bool api) {
  const std::string text =
      "Keyed file error " + std::to_string(error.Code) + error.Text + ": qel check says what is damaged.";
  return AnswerOf(api ? ApiError(500, text) : MessagePage(500, "Damaged file", text));
}

// The page of a request, on a worker thread. A keyed-file error (a damaged
// file) ends the page, not the server.
HttpAnswer PageOf(const HttpRequest& request) {
  try {
    return AnswerOf(Route(request));
  } catch (const KeyedFileError& error) {
    return DamagedAnswer(error, IsApiPath(request.Path));
  }
}

// The answer to a sweep that read a damaged file, when it did.
std::optional<HttpAnswer> FailedSweep(std::exception_ptr failure, bool api) {
  if (!failure) return std::nullopt;
  try {
    std::rethrow_exception(failure);
  } catch (const KeyedFileError& error) {
    return DamagedAnswer(error, api);
  }
}

// The search page of one sweep's hits. The askers of one needle get the
// same page, so it is made once while the images stay the same (the weak
// pointers tell an image from a later one at the same address).
HttpAnswer SearchAnswer(const std::string& needle, const TableView& view,
                        const std::vector<SharedSearch::Found>& found, std::exception_ptr failure) {
  if (std::optional<HttpAnswer> damaged = FailedSweep(failure, false)) return std::move(*damaged);
  struct Made {
    std::string Needle;
    int Page = 0;
    SortOrder Sort;
    std::vector<std::weak_ptr<const tools::SearchImage>> Images;
    HttpAnswer Answer;
  };
  thread_local Made last;
  const auto same = [&] {
    if (last.Needle != needle || last.Page != view.Page || last.Sort != view.Sort ||
        last.Images.size() != found.size()) {
      return false;
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (last.Images[i].owner_before(found[i].Image) || found[i].Image.owner_before(last.Images[i])) return false;
    }
    return true;
  };
  if (!same()) {
    last.Needle = needle;
    last.Page = view.Page;
    last.Sort = view.Sort;
    last.Images.clear();
    for (const SharedSearch::Found& each : found) last.Images.push_back(each.Image);
    last.Answer = AnswerOf(SearchPage(needle, found, view));
    last.Answer.SharedBody = std::make_shared<const std::string>(std::move(last.Answer.Body));
    last.Answer.Body.clear();
  }
  return last.Answer;
}

void AskSearch(SharedSearch& search, const HttpRequest& request, HttpDaemon::Respond respond) {
  std::string needle;
  TableView view;
  if (!SearchText(request, needle) || !SearchView(request, view)) {
    respond(AnswerOf(MessagePage(400, "Bad search", "The search text, its page or its sort cannot be read.")));
    return;
  }
  search.Ask(needle, [needle, view, respond = std::move(respond)](const std::vector<SharedSearch::Found>& found,
                                                                  std::exception_ptr failure) {
    respond(SearchAnswer(needle, view, found, failure));
  });
}

// The API's search: the same sweep as the page's, answered as JSON.
void AskApiSearch(SharedSearch& search, const HttpRequest& request, HttpDaemon::Respond respond) {
  std::string needle;
  int page = 1;
  Reply error;
  if (!ApiSearchQuery(request, needle, page, error)) {
    respond(AnswerOf(std::move(error)));
    return;
  }
  search.Ask(needle, [needle, page, respond = std::move(respond)](const std::vector<SharedSearch::Found>& found,
                                                                  std::exception_ptr failure) {
    std::optional<HttpAnswer> damaged = FailedSweep(failure, true);
    respond(damaged ? std::move(*damaged) : AnswerOf(ApiSearchReply(needle, page, found)));
  });
}

// Both answered from the shared search, holding no worker while it sweeps.
void AskAnySearch(SharedSearch& search, const HttpRequest& request, HttpDaemon::Respond respond) {
  if (request.Path == kApiSearchPath) {
    AskApiSearch(search, request, std::move(respond));
  } else {
    AskSearch(search, request, std::move(respond));
  }
}

bool IsSearch(const HttpRequest& request) { return request.Path == "/search" || request.Path == kApiSearchPath; }

bool KnownMethod(const std::string& method) {
  for (const char* known : {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "CONNECT", "TRACE"}) {
    if (method == known) return true;
  }
  return false;
}

// Warns when the directory holds neither database: a server started in
// the wrong place would otherwise show empty pages without a word.
void WarnWithoutDataSet() {
  for (const records::DatabaseLayout* db : tools::Databases()) {
    if (database::DatabasePresent(*db)) return;
  }
  char* here = getcwd(nullptr, 0);
  LogLine(std::string("qel serve: warning: ") + (here != nullptr ? here : ".") +
          " holds no data set (no software or hardware database): the pages show none until one is made here");
  std::free(here);
}

}  // namespace

bool Serve(const ServeOptions& options) {
  Users users([](const std::string& warning) { LogLine("qel serve: warning: " + warning); });
  const bool login = !options.UsersFile.empty();
  if (login) {
    std::string error;
    if (!users.Load(options.UsersFile, error)) {
      std::cerr << "qel serve: " << error << "\n";
      return false;
    }
  } else if (!IsLoopback(options.Host)) {
    std::cerr << "qel serve: refusing to listen on " << options.Host
              << " without --users FILE: only 127.0.0.1 and ::1 are served without a login\n";
    return false;
  }
  keyed::InitKit({.Present = ThrowKeyedError});
  LoginGuard guard(options.LockoutSeconds);
  // The log goes on while the server runs: a reader of its standard error
  // that went away (qel serve 2>&1 | head) must not end it.
  std::signal(SIGPIPE, SIG_IGN);

  // The signals wait for this thread's sigwait; no other thread sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const int cores = UsableCores();
  HttpLimits limits;
  limits.Connections = kMostConnections;
  limits.PerAddress = kMostPerAddress;
  limits.HeaderSeconds = options.HeaderSeconds;
  limits.IdleSeconds = kIdleSeconds;
  // The network threads only move bytes; the pages are made by a worker
  // per core, the streamed reports by makers of their own (at a lower
  // priority), so that a page never waits behind a report.
  limits.NetworkThreads = std::max(1, cores / 2);
  limits.Makers = cores;
  // Every worker and maker reads the files through a kit state of its own,
  // so that pages are made in parallel and share no kit state.
  const ThreadScope scope = [](const std::function<void()>& work) {
    keyed::ReaderKit kit({.Present = ThrowKeyedError});
    keyed::UseReaderKit use(kit);
    work();
  };
  WorkPool workers(cores, 0, scope);
  SharedSearch search([&workers](std::function<void()> sweep) { workers.Submit(std::move(sweep)); });
  const auto screen = [&](const HttpRequest& request) -> std::optional<HttpAnswer> {
    if (!KnownMethod(request.Method)) return Refusal(400, request);
    if (const int status = RefusalOf(request)) return Refusal(status, request);
    if (!login && request.Path == "/style.css") return Stylesheet();
    return std::nullopt;
  };
  // The login of a request, on a worker (a password hash takes a while):
  // true with the user's name, else false with the refusal sent. Every
  // failure is logged, and so is every refusal of an address that failed
  // too often.
  const auto loggedIn = [&](const HttpRequest& request, const HttpDaemon::Respond& respond, std::string& name) {
    if (request.Authorization.empty()) {  // a browser's first try, before it asks for a login
      respond(Refusal(401, request));
      return false;
    }
    std::string password;
    const bool readable = Credentials(request.Authorization, name, password);
    const std::string who = "from " + request.Peer + " as \"" + (readable ? LogSafe(name) : "-") + "\"";
    if (!readable) {  // no password tried: logged, not counted
      LogLine("qel serve: failed login " + who + ": not a Basic login");
      respond(Refusal(401, request));
      return false;
    }
    if (const int wait = guard.Admit(request.Peer)) {
      LogLine("qel serve: login refused " + who + ": too many failed logins, " + std::to_string(wait) +
              " s to wait");
      respond(Refusal(429, request, wait));
      return false;
    }
    if (!users.Check(name, password)) {
      LogLine("qel serve: failed login " + who);
      respond(Refusal(401, request));
      return false;
    }
    guard.Succeeded(request.Peer);
    return true;
  };
  // A search waits for its sweep holding no thread; every other page is
  // made on a worker, and so is the login check.
  const auto page = [&](const HttpRequest& request, HttpDaemon::Respond respond) {
    if (!login && IsSearch(request)) {
      AskAnySearch(search, request, std::move(respond));
      return;
    }
    workers.Submit([&, request, respond = std::move(respond)]() mutable {
      if (login) {
        std::string name;
        if (!loggedIn(request, respond, name)) return;
        respond = [name, respond = std::move(respond)](HttpAnswer answer) {
          answer.User = name;
          respond(std::move(answer));
        };
      }
      if (request.Path == "/style.css") {
        respond(Stylesheet());
      } else if (IsSearch(request)) {
        AskAnySearch(search, request, std::move(respond));
      } else {
        respond(PageOf(request));
      }
    });
  };
  HttpDaemon daemon(limits, screen, page, scope);
  daemon.LogAccess(options.AccessLog);
  std::string error;
  const int port = daemon.Listen(options.Host, options.Port, error);
  if (port == 0) {
    std::cerr << "qel serve: " << error << "\n";
    return false;
  }
  const std::string shown = options.Host.find(':') == std::string::npos ? options.Host : "[" + options.Host + "]";
  std::cout << "Serving http://" << shown << ":" << port << "/" << (login ? " (login needed)" : "")
            << std::endl;
  WarnWithoutDataSet();

  int signal = 0;
  sigwait(&stopSignals, &signal);
  daemon.Stop();
  std::cout << "Stopped" << std::endl;
  return true;
}

}  // namespace serve
