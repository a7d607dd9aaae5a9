#include "mirror/PgSession.h"

#include <cstdlib>
#include <memory>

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
  const char* keywords[] = {"dbname", "fallback_application_name", "client_encoding", nullptr};
  const char* values[] = {conninfo.empty() ? nullptr : conninfo.c_str(), "qel sync", "UTF8", nullptr};
  conn_ = PQconnectdbParams(keywords, values, 1);
  if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) {
    // The server's notices and warnings (a shutdown's, for one) are not
    // printed as they come: what qel says of the outcome covers them.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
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

PgResult PgSession::Exec(const std::string& sql, const std::vector<std::string>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const std::string& param : params) values.push_back(param.c_str());
  PGresult* raw = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0);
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
