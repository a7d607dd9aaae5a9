// A PostgreSQL server of a test's own: Debian's initdb in a fresh temporary
// directory, listening only on a Unix socket in it (no TCP), run as user
// nobody when the test runs as root (the server refuses to run as root),
// and stopped with its directory removed however the test ends: a guardian
// process stops it when the test process goes away, even by a crash.
#pragma once

#include <sys/types.h>

#include <string>

namespace test_support {

class PgServer {
 public:
  // Makes the cluster (superuser role "qel", local connections trusted)
  // and starts it. Throws std::runtime_error, with the server's log, when
  // that fails.
  PgServer();
  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  // A libpq connection string for `database` as `user`.
  std::string Conninfo(const std::string& database = "postgres", const std::string& user = "qel") const;
  // The directory of the socket (the host of a connection string).
  const std::string& SocketDirectory() const { return directory_; }
  // The socket file itself.
  std::string SocketFile() const;

  // Stops the server: at once, as a crash would (in-flight transactions are
  // lost, the next start recovers), or in an orderly way.
  void Stop(bool immediate = true);
  void Start();

  // Runs SQL as the superuser with psql; throws with psql's message when it
  // fails.
  void Sql(const std::string& sql, const std::string& database = "postgres") const;

  // A login role that must give `password` (SCRAM) on the socket.
  void AddPasswordRole(const std::string& role, const std::string& password);

 private:
  std::string directory_;
  std::string data_;
  std::string bin_;
  int guardianPipe_ = -1;
  pid_t guardian_ = -1;
};

}  // namespace test_support
