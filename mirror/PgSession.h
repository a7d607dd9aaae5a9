// One connection to a PostgreSQL server through libpq, for qel sync: the
// connection string or URI as libpq takes it (empty: the PG... environment
// variables and the service file), failures in words, statements with
// parameters, one that may wait only so long, and a COPY of rows from the
// client. The server ends the session's work soon after the client is gone
// (killed, or its connection lost), and a termination signal calls off the
// running statement at once: neither leaves a transaction holding locks.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mirror {

// Why a connection could not be made, in the words qel prints.
enum class ConnectFailure {
  kNone,
  kBadString,       // the connection string does not parse, or holds a password
  kUnreachable,     // no server answers where the connection string points
  kAuthentication,  // the server refused the role or its password
  kRefused,         // the server answered but refused (no such database, ...)
};

// A statement the server refused, or a connection lost during the work.
class PgError : public std::runtime_error {
 public:
  PgError(const std::string& message, bool connectionLost)
      : std::runtime_error(message), ConnectionLost(connectionLost) {}
  bool ConnectionLost;
};

// A result of a statement; owns the PGresult.
class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result) {}
  ~PgResult() { PQclear(result_); }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  PgResult(PgResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }

  int Rows() const { return PQntuples(result_); }
  bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
  std::string Text(int row, int column) const { return PQgetvalue(result_, row, column); }
  // The number of rows an INSERT, UPDATE or DELETE touched.
  long Affected() const;
  PGresult* Raw() const { return result_; }

 private:
  PGresult* result_;
};

// How long a statement may wait (ExecPatiently).
struct Patience {
  std::chrono::milliseconds NoticeAfter;  // `Notice` is called once it has waited this long
  std::function<void()> Notice;
  std::chrono::milliseconds GiveUpAfter;  // then it is called off
};

class PgSession {
 public:
  PgSession() = default;
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  // Connects with `conninfo` (a key=value string or a postgresql:// URI;
  // empty for the environment's defaults), in UTF-8. A password in
  // `conninfo` is refused: on a command line every user of the machine can
  // read it. On failure, `message` says why.
  ConnectFailure Connect(const std::string& conninfo, std::string& message);

  // Runs `sql` with text parameters $1, $2, ...; throws PgError when the
  // server refuses it.
  PgResult Exec(const std::string& sql, const std::vector<std::string>& params = {});

  // Exec for a statement that may have to wait (for a lock): after
  // `patience.NoticeAfter` calls `patience.Notice`, and after
  // `patience.GiveUpAfter` cancels it and returns nothing; the transaction
  // is then to be ended.
  std::optional<PgResult> ExecPatiently(const std::string& sql, const std::vector<std::string>& params,
                                        const Patience& patience);

  // From now until this session ends, SIGINT, SIGTERM and SIGHUP cancel the
  // statement it runs before they end the process (TerminationCleanup.h):
  // the server then rolls back at once instead of finishing the statement.
  void CancelOnTermination();

  // COPY ... FROM STDIN: `sql` starts it, then rows are sent with CopyRows
  // (COPY's text form, rows ended by LF) and CopyEnd finishes it.
  void CopyBegin(const std::string& sql);
  void CopyRows(const std::string& rows);
  void CopyEnd();

  PGconn* Raw() { return conn_; }

 private:
  // Throws PgError with libpq's message; `lost` when the error says the
  // session is gone even though libpq has not noticed yet.
  [[noreturn]] void Fail(bool lost = false);
  // The result of a statement, or PgError.
  PgResult Checked(PGresult* raw);
  // Asks the server to tell when this client has gone away.
  void WatchForALostClient();

  PGconn* conn_ = nullptr;
  PGcancel* cancel_ = nullptr;
  bool cancelsOnTermination_ = false;
};

// `text` as one field of COPY's text form (backslash, tab, LF, CR escaped).
void AppendCopyField(std::string& row, const std::string& text);

}  // namespace mirror
