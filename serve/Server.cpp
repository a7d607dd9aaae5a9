#include "serve/Server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <regex>
#include <set>
#include <thread>

#include "keyed/Keyed.h"
#include "platform/Cp437Text.h"
#include "tools/DataSetFiles.h"
#include "serve/Html.h"
#include "serve/Pages.h"
#include "serve/Users.h"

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

bool WellFormedEscapes(const std::string& target) {
  for (std::size_t i = 0; i < target.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(target[i]);
    if (c <= ' ' || c >= 0x7F) return false;
    if (c != '%') continue;
    if (i + 2 >= target.size()) return false;
    if (!std::isxdigit(static_cast<unsigned char>(target[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(target[i + 2]))) {
      return false;
    }
    if (target[i + 1] == '0' && target[i + 2] == '0') return false;  // NUL
    i += 2;
  }
  return true;
}

// The Basic credentials of the request, when it has some.
bool Credentials(const httplib::Request& req, std::string& name, std::string& password) {
  const std::string header = req.get_header_value("Authorization");
  if (header.rfind("Basic ", 0) != 0) return false;
  const std::string encoded = header.substr(6);
  if (encoded.empty() || encoded.size() > 512 || encoded.size() % 4 != 0) return false;
  std::string decoded(encoded.size() / 4 * 3 + 1, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                     reinterpret_cast<const unsigned char*>(encoded.data()),
                                     static_cast<int>(encoded.size()));
  if (length < 0) return false;
  decoded.resize(static_cast<std::size_t>(length));
  std::size_t padding = 0;
  for (std::size_t i = encoded.size(); i > 0 && encoded[i - 1] == '='; --i) ++padding;
  decoded.resize(decoded.size() - std::min(padding, decoded.size()));
  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  name = decoded.substr(0, colon);
  password = decoded.substr(colon + 1);
  return true;
}

void Send(httplib::Response& res, Reply reply) {
  res.status = reply.Status;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'self'; form-action 'self'");
  res.set_header("Cache-Control", "no-store");
  if (!reply.Download.empty()) {
    res.set_header("Content-Disposition", "attachment; filename=\"" + reply.Download + "\"");
  }
  if (reply.File) {
    auto file = reply.File;
    res.set_content_provider(reply.FileSize, reply.ContentType,
                             [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               char buffer[64 * 1024];
                               std::fseek(file.get(), static_cast<long>(offset), SEEK_SET);
                               const std::size_t n =
                                   std::fread(buffer, 1, std::min(length, sizeof buffer), file.get());
                               if (n == 0) return false;
                               sink.write(buffer, n);
                               return true;
                             });
    return;
  }
  res.set_content(std::move(reply.Body), reply.ContentType);
}

// A query value as code page 437; false when it is not UTF-8 code page 437
// can hold, or holds a control character.
bool QueryText(const std::string& utf8, std::string& cp437) {
  std::string reason;
  if (utf8.size() > kMaxValue || !platform::Utf8ToCp437(utf8, cp437, reason)) return false;
  for (unsigned char c : cp437) {
    if (c < ' ') return false;
  }
  return true;
}

bool Number(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  value = std::stoi(text);
  return value >= low && value <= high;
}

const records::DatabaseLayout* DatabaseOf(const std::string& word) { return tools::DatabaseNamed(word); }

// The page of one request, its query already checked against `allowed`.
Reply Route(const httplib::Request& req) {
  const std::string& path = req.path;
  std::smatch m;
  static const std::regex kList("/list/(software|hardware)/(department|division|category)");
  static const std::regex kRecord("/record/(software|hardware)/([0-9]{1,9})");
  static const std::regex kReport("/report/([1-8])(\\.pdf|\\.csv)?");
  const auto value = [&](const char* name) { return req.get_param_value(name); };
  if (path == "/") return StartPage();
  if (path == "/reports") return ReportsPage();
  if (path == "/search") {
    std::string needle;
    if (!QueryText(value("q"), needle)) return MessagePage(400, "Bad search", "The search text cannot be read.");
    return SearchPage(needle);
  }
  if (std::regex_match(path, m, kList)) {
    const records::DatabaseLayout& db = *DatabaseOf(m[1]);
    const std::string by = m[2];
    if (by == "category" && !db.HasCategories) {
      return MessagePage(404, "No such list", "Only software records have a category.");
    }
    return ListPage(db, by == "department" ? Grouping::kDepartment
                        : by == "division" ? Grouping::kDivision
                                           : Grouping::kCategory);
  }
  if (std::regex_match(path, m, kRecord)) {
    int slot = 0;
    if (!Number(m[2], 1, 999999999, slot)) return MessagePage(404, "No such record", "No record has that number.");
    return RecordPage(*DatabaseOf(m[1]), slot);
  }
  if (std::regex_match(path, m, kReport)) {
    const int report = std::stoi(m[1]);
    reports::ReportSelection selection;
    int page = 1;
    if (req.has_param("page") && !Number(value("page"), 1, 1000000, page)) {
      return MessagePage(400, "Bad page", "The page number cannot be read.");
    }
    if (ReportNeedsName(report) && req.has_param("name")) {
      std::string name;
      if (!QueryText(value("name"), name)) return MessagePage(400, "Bad name", "The name cannot be read.");
      selection.Name = reports::SelectionName(name);
    }
    if (ReportNeedsCategory(report) && req.has_param("category") &&
        !Number(value("category"), 1, 8, selection.Category)) {
      return MessagePage(400, "Bad category", "A category is 1 to 8.");
    }
    const std::string kind = m[2];
    if (!kind.empty() && ((ReportNeedsName(report) && selection.Name.empty()) ||
                          (ReportNeedsCategory(report) && selection.Category == 0))) {
      return MessagePage(400, "Selection missing", "This report needs a name or a category.");
    }
    if (kind == ".pdf") return ReportPdf(report, selection);
    if (kind == ".csv") return ReportCsv(report, selection);
    return ReportPage(report, selection, page);
  }
  return MessagePage(404, "Not found", "There is no such page.");
}

// The query names each page takes.
bool QueryAllowed(const httplib::Request& req) {
  static const std::set<std::string> kSearch = {"q"};
  static const std::set<std::string> kReport = {"name", "category", "page"};
  const std::set<std::string> none;
  const std::set<std::string>& allowed =
      req.path == "/search" ? kSearch : req.path.rfind("/report/", 0) == 0 ? kReport : none;
  if (req.params.size() > allowed.size()) return false;
  for (const auto& [name, value] : req.params) {
    if (!allowed.count(name) || req.params.count(name) > 1) return false;
  }
  return true;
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

  // Signals go to one thread that stops the server; the others never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  // cpp-httplib gives each connection a thread while it is kept alive: room
  // for an office's browsers at once, an idle one let go after two seconds.
  server.new_task_queue = [] { return new httplib::ThreadPool(kConnections); };
  server.set_payload_max_length(0);
  server.set_keep_alive_max_count(100);
  server.set_keep_alive_timeout(2);
  // A page is written as its head and then its body: without this the body
  // waits for the client's delayed acknowledgement of the head.
  server.set_tcp_nodelay(true);
  // cpp-httplib's default also sets SO_REUSEPORT, with which a second
  // server on the same port starts as if the port were free and takes half
  // of the requests: only SO_REUSEADDR (a restart need not wait for the old
  // connections to time out), so that a port in use is refused.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET" && req.method != "HEAD") {
      res.status = 405;
      res.set_header("Allow", "GET, HEAD");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.headers.size() > kMaxHeaders) {
      res.status = 431;
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.target.size() > kMaxTarget) {
      res.status = 414;
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!WellFormedEscapes(req.target) || !QueryAllowed(req)) {
      res.status = 400;
      return httplib::Server::HandlerResponse::Handled;
    }
    if (login) {
      std::string name, password;
      if (!Credentials(req, name, password) || !users.Check(name, password)) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"QEL\", charset=\"UTF-8\"");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Get("/style.css", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "max-age=3600");
    res.set_content(std::string(kStylesheet), "text/css; charset=utf-8");
  });
  server.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> hold(KitLock());
    try {
      Send(res, Route(req));
    } catch (const KeyedFileError& error) {
      Send(res, MessagePage(500, "Damaged file",
                            "Keyed file error " + std::to_string(error.Code) + error.Text +
                                ": qel check says what is damaged."));
    }
  });

  int port = options.Port;
  if (port == 0) {
    port = server.bind_to_any_port(options.Host);
    if (port < 0) port = 0;
  } else if (!server.bind_to_port(options.Host, port)) {
    port = 0;
  }
  if (port == 0) {
    std::cerr << "qel serve: cannot listen on " << options.Host << ":" << options.Port << "\n";
    return false;
  }
  const std::string shown = options.Host.find(':') == std::string::npos ? options.Host : "[" + options.Host + "]";
  std::cout << "Serving http://" << shown << ":" << port << "/" << (login ? " (login needed)" : "")
            << std::endl;

  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  const bool listened = server.listen_after_bind();
  // Wakes the stopper when the server ended of itself.
  if (!listened) kill(getpid(), SIGTERM);
  stopper.join();
  std::cout << "Stopped" << std::endl;
  return listened;
}

}  // namespace serve
