#include "serve/Server.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <iostream>
#include <optional>

#include "keyed/Keyed.h"
#include "keyed/ReaderKit.h"
#include "serve/Html.h"
#include "serve/HttpDaemon.h"
#include "serve/Pages.h"
#include "serve/Routes.h"
#include "serve/SharedSearch.h"
#include "serve/Users.h"
#include "serve/WorkPool.h"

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

// The answer of a page, with the headers every page has.
HttpAnswer AnswerOf(Reply reply) {
  HttpAnswer answer;
  answer.Status = reply.Status;
  answer.Headers = {{"Content-Type", reply.ContentType},
                    {"X-Content-Type-Options", "nosniff"},
                    {"Content-Security-Policy", "default-src 'none'; style-src 'self'; form-action 'self'"},
                    {"Cache-Control", "no-store"}};
  if (!reply.Download.empty()) {
    answer.Headers.emplace_back("Content-Disposition", std::string(reply.Inline ? "inline" : "attachment") +
                                                           "; filename=\"" + reply.Download + "\"");
  }
  if (!reply.Location.empty()) answer.Headers.emplace_back("Location", reply.Location);
  answer.Body = std::move(reply.Body);
  answer.Stream = std::move(reply.Stream);
  return answer;
}

HttpAnswer Refusal(int status) {
  HttpAnswer answer;
  answer.Status = status;
  if (status == 405) answer.Headers.emplace_back("Allow", "GET, HEAD");
  if (status == 401) answer.Headers.emplace_back("WWW-Authenticate", "Basic realm=\"QEL\", charset=\"UTF-8\"");
  return answer;
}

HttpAnswer Stylesheet() {
  HttpAnswer answer;
  answer.Headers = {{"Content-Type", "text/css; charset=utf-8"}, {"Cache-Control", "max-age=3600"}};
  answer.Body = std::string(kStylesheet);
  return answer;
}

HttpAnswer DamagedAnswer(const KeyedFileError& error) {
  return AnswerOf(MessagePage(500, "Damaged file",
                              "Keyed file error " + std::to_string(error.Code) + error.Text +
                                  ": qel check says what is damaged."));
}

// The page of a request, on a worker thread. A keyed-file error (a damaged
// file) ends the page, not the server.
HttpAnswer PageOf(const HttpRequest& request) {
  try {
    return AnswerOf(Route(request));
  } catch (const KeyedFileError& error) {
    return DamagedAnswer(error);
  }
}

// The search page of one sweep's hits. The askers of one needle get the
// same page, so it is made once while the images stay the same (the weak
// pointers tell an image from a later one at the same address).
HttpAnswer SearchAnswer(const std::string& needle, const TableView& view,
                        const std::vector<SharedSearch::Found>& found, std::exception_ptr failure) {
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const KeyedFileError& error) {
      return DamagedAnswer(error);
    }
  }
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

}  // namespace

bool Serve(const ServeOptions& options) {
  Users users;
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
    if (const int status = RefusalOf(request)) return Refusal(status);
    if (!login && request.Path == "/style.css") return Stylesheet();
    return std::nullopt;
  };
  // A search waits for its sweep holding no thread; every other page is
  // made on a worker, and so is the login check (a password hash takes a
  // while).
  const auto page = [&](const HttpRequest& request, HttpDaemon::Respond respond) {
    if (!login && request.Path == "/search") {
      AskSearch(search, request, std::move(respond));
      return;
    }
    workers.Submit([&, request, respond = std::move(respond)]() mutable {
      if (login) {
        std::string name, password;
        if (!Credentials(request.Authorization, name, password) || !users.Check(name, password)) {
          respond(Refusal(401));
          return;
        }
      }
      if (request.Path == "/style.css") {
        respond(Stylesheet());
      } else if (request.Path == "/search") {
        AskSearch(search, request, std::move(respond));
      } else {
        respond(PageOf(request));
      }
    });
  };
  HttpDaemon daemon(limits, screen, page, scope);
  const int port = daemon.Listen(options.Host, options.Port);
  if (port == 0) {
    std::cerr << "qel serve: cannot listen on " << options.Host << ":" << options.Port << "\n";
    return false;
  }
  const std::string shown = options.Host.find(':') == std::string::npos ? options.Host : "[" + options.Host + "]";
  std::cout << "Serving http://" << shown << ":" << port << "/" << (login ? " (login needed)" : "")
            << std::endl;

  int signal = 0;
  sigwait(&stopSignals, &signal);
  daemon.Stop();
  std::cout << "Stopped" << std::endl;
  return true;
}

}  // namespace serve
