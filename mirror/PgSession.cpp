#include "mirror/PgSession.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/TerminationCleanup.h"

namespace mirror {

namespace {

// libpq's message on one line, without its trailing newline.
std::string OneLine(const char* message) {
  std::string text = message ? message : "";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      while (i + 1 < text.size() && (text[i + 1] == '\t' || text[i + 1] == ' ')) ++i;
      if (i + 1 < text.size()) out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

long PgResult::Affected() const {
  const char* count = PQcmdTuples(result_);
  return count && *count ? std::strtol(count, nullptr, 10) : 0;
}

PgSession::~PgSession() {
  if (cancelsOnTermination_) platform::termination::SetTerminationAction(nullptr, nullptr);
  if (cancel_ != nullptr) PQfreeCancel(cancel_);
  if (conn_ != nullptr) PQfinish(conn_);
}

ConnectFailure PgSession::Connect(const std::string& conninfo, std::string& message) {
  if (!conninfo.empty()) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (options == nullptr) {
      message = "not a connection string: " + OneLine(error);
      PQfreemem(error);
      return ConnectFailure::kBadString;
    }
    bool password = false;
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
      password = password || (std::string(option->keyword) == "password" && option->val && *option->val);
    }
    PQconninfoFree(options);
    if (password) {
      message =
          "the connection string holds a password, which every user of this machine can read on a command "
          "line; put it in ~/.pgpass (or the file PGPASSFILE names) instead";
      return ConnectFailure::kBadString;
    }
  }
  // The keepalives come before the connection string, which may set its
  // own: without them a server that went away unannounced (a cut cable)
  // would leave this client waiting for hours.
  const char* keywords[] = {"keepalives_idle", "keepalives_interval", "keepalives_count", "dbname",
                            "fallback_application_name", "client_encoding", nullptr};
  const char* values[] = {"60", "10", "6", conninfo.empty() ? nullptr : conninfo.c_str(), "qel sync", "UTF8",
                          nullptr};
  conn_ = PQconnectdbParams(keywords, values, 1);
  if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) {
    // The server's notices and warnings (a shutdown's, for one) are not
    // printed as they come: what qel says of the outcome covers them.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    cancel_ = PQgetCancel(conn_);
    WatchForALostClient();
    return ConnectFailure::kNone;
  }
  const std::string detail = OneLine(conn_ ? PQerrorMessage(conn_) : "out of memory");
  if (conn_ != nullptr && PQconnectionNeedsPassword(conn_)) {
    message = "the server asks for a password and none was found for this role (put it in ~/.pgpass or the "
              "file PGPASSFILE names): " + detail;
    return ConnectFailure::kAuthentication;
  }
  if (Holds(detail, "authentication failed") || Holds(detail, "no pg_hba.conf entry") ||
      (Holds(detail, "role \"") && Holds(detail, "does not exist"))) {
    message = "the server refused the login: " + detail;
    return ConnectFailure::kAuthentication;
  }
  if (Holds(detail, "FATAL:")) {
    message = "the server refused the connection: " + detail;
    return ConnectFailure::kRefused;
  }
  message = "cannot reach the server: " + detail;
  return ConnectFailure::kUnreachable;
}

void PgSession::Fail(bool lost) {
  lost = lost || PQstatus(conn_) != CONNECTION_OK;
  throw PgError(OneLine(PQerrorMessage(conn_)), lost);
}

void PgSession::WatchForALostClient() {
  // Without these a client killed (or cut off) in the middle of a statement
  // leaves the server running it, or waiting on a lock for it, inside a
  // transaction that holds the sync lock, until someone cancels it by hand.
  // The check (PostgreSQL 14 on) looks at the socket while a statement
  // runs; the keepalives find a TCP peer that went away without a word.
  // Both are settings of this session only; a server that refuses them
  // still syncs.
  std::vector<std::string> settings = {"SET tcp_keepalives_idle = 60", "SET tcp_keepalives_interval = 10",
                                       "SET tcp_keepalives_count = 6"};
  if (PQserverVersion(conn_) >= 140000) settings.push_back("SET client_connection_check_interval = '1s'");
  for (const std::string& sql : settings) PQclear(PQexec(conn_, sql.c_str()));
}

void PgSession::CancelOnTermination() {
  if (cancel_ == nullptr) return;
  cancelsOnTermination_ = true;
  platform::termination::SetTerminationAction(
      [](void* cancel) {
        char error[256];
        PQcancel(static_cast<PGcancel*>(cancel), error, sizeof error);
      },
      cancel_);
}

namespace {

std::vector<const char*> Values(const std::vector<std::string>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const std::string& param : params) values.push_back(param.c_str());
  return values;
}

bool Cancelled(const PGresult* raw) {
  const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
  return state != nullptr && std::string(state) == "57014";
}

}  // namespace

PgResult PgSession::Exec(const std::string& sql, const std::vector<std::string>& params) {
  const std::vector<const char*> values = Values(params);
  return Checked(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                              nullptr, 0));
}

std::optional<PgResult> PgSession::ExecPatiently(const std::string& sql, const std::vector<std::string>& params,
                                                 const Patience& patience) {
  using Clock = std::chrono::steady_clock;
  const std::vector<const char*> values = Values(params);
  if (PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                        nullptr, 0) != 1) {
    Fail();
  }
  const Clock::time_point start = Clock::now();
  bool noticed = false;
  // A cancel that reaches the server before it has read the statement is
  // dropped there, so it is sent again each second until the answer comes.
  std::optional<Clock::time_point> cancelled;
  constexpr std::chrono::seconds kCancelAgain{1};
  while (PQisBusy(conn_)) {
    const Clock::time_point now = Clock::now();
    const auto waited = now - start;
    if (cancelled ? now - *cancelled >= kCancelAgain : waited >= patience.GiveUpAfter) {
      char error[256];
      PQcancel(cancel_, error, sizeof error);
      cancelled = now;
    }
    if (!cancelled && !noticed && waited >= patience.NoticeAfter) {
      noticed = true;
      if (patience.Notice) patience.Notice();
    }
    const auto next = cancelled ? *cancelled + kCancelAgain
                                : start + (noticed ? patience.GiveUpAfter
                                                   : std::min(patience.NoticeAfter, patience.GiveUpAfter));
    const int timeout =
        static_cast<int>(std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(next - now).count()));
    pollfd socket{PQsocket(conn_), POLLIN, 0};
    const int ready = poll(&socket, 1, timeout);
    if ((ready < 0 && errno != EINTR) || (ready > 0 && PQconsumeInput(conn_) != 1)) Fail(ready < 0);
  }
  PGresult* raw = PQgetResult(conn_);
  while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
  // Once called off it stays given up, even when the statement got through
  // before the cancel: the caller ends the transaction either way.
  if (cancelled && (Cancelled(raw) || PQresultStatus(raw) == PGRES_TUPLES_OK ||
                    PQresultStatus(raw) == PGRES_COMMAND_OK)) {
    PQclear(raw);
    return std::nullopt;
  }
  return Checked(raw);
}

PgResult PgSession::Checked(PGresult* raw) {
  const ExecStatusType status = PQresultStatus(raw);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
    // Class 57P: the server is shutting down or restarting; class 08: the
    // connection failed. Either way this session is gone.
    const std::string code = state ? state : "";
    PQclear(raw);
    Fail(code.starts_with("57P") || code.starts_with("08"));
  }
  return PgResult(raw);
}

void PgSession::CopyBegin(const std::string& sql) {
  PgResult result(PQexec(conn_, sql.c_str()));
  if (PQresultStatus(result.Raw()) != PGRES_COPY_IN) Fail();
}

void PgSession::CopyRows(const std::string& rows) {
  if (PQputCopyData(conn_, rows.data(), static_cast<int>(rows.size())) != 1) Fail();
}

void PgSession::CopyEnd() {
  if (PQputCopyEnd(conn_, nullptr) != 1) Fail();
  // The COPY's own result, then the end of the command.
  bool failed = false;
  while (PGresult* raw = PQgetResult(conn_)) {
    PgResult result(raw);
    failed = failed || PQresultStatus(raw) != PGRES_COMMAND_OK;
  }
  if (failed) Fail();
}

void AppendCopyField(std::string& row, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '\\': row += "\\\\"; break;
      case '\t': row += "\\t"; break;
      case '\n': row += "\\n"; break;
      case '\r': row += "\\r"; break;
      default: row += c;
    }
  }
}

}  // namespace mirror
