/*
 * Runs a private PostgreSQL server in a temporary directory, reached through a Unix socket there.
 * The constructor first forks a guardian process, then runs initdb, adds its settings and starts
 * the server; Stop and Start may follow in turn on the same data. The guardian holds the read end
 * of a pipe and, once the write end closes, stops the server and removes the directory. The
 * commands go through RunLogged, whose log files supply the text of the exceptions.
 */
#include "tests/support/PgServer.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace test_support {

namespace {

// The newest server binaries Debian's postgresql packages installed.
std::string ServerBinaries() {
  glob_t found{};
  std::string bin;
  if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
    bin = found.gl_pathv[found.gl_pathc - 1];
    bin.erase(bin.rfind('/'));
  }
  globfree(&found);
  if (bin.empty()) throw std::runtime_error("no PostgreSQL server here (Debian's postgresql package)");
  return bin;
}

// Runs argv (as nobody when root) in `directory`, output appended to `log`;
// returns the exit status.
int RunLogged(std::vector<std::string> argv, const std::string& directory, const std::string& log) {
  // PostgreSQL refuses to run as root, so setpriv goes in front of the command and drops to
  // nobody.
  if (getuid() == 0) {
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(kNobody),
                               "--regid=" + std::to_string(kNobody), "--clear-groups"});
  }
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Opened before setpriv changes the user; the command inherits the open descriptors.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached when exec fails. _exit keeps the child from running the parent's exit handlers or
    // flushing its copied buffers.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A command killed by a signal counts as 128, so it too is a failure to callers that compare
  // with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

PgServer::PgServer() : directory_(MakeTempDirectory("pg")), data_(directory_ + "/data"), bin_(ServerBinaries()) {
  if (getuid() == 0 && chown(directory_.c_str(), kNobody, kNobody) != 0) {
    throw std::runtime_error("cannot give " + directory_ + " to nobody");
  }
  // The guardian waits for the end of this process (its end of the pipe
  // closes then, however the process ends), stops the server and removes
  // its directory.
  int fds[2];
  // Close-on-exec keeps the write end out of the programs started later; a server holding it would
  // keep the guardian waiting after this process has ended.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  guardian_ = fork();
  if (guardian_ == 0) {
    // The guardian's own copy of the write end must go, or its read would never see the end of the
    // pipe.
    close(fds[1]);
    char byte;
    while (read(fds[0], &byte, 1) > 0) {
    }
    // Run from "/" with its output dropped, because the directory is removed next.
    RunLogged({bin_ + "/pg_ctl", "stop", "-D", data_, "-m", "immediate", "-w"}, "/", "/dev/null");
    RemoveDirectory(directory_);
    _exit(0);
  }
  close(fds[0]);
  guardianPipe_ = fds[1];

  const std::string log = directory_ + "/initdb.log";
  // If this throws, the destructor does not run; the guardian then removes the directory when the
  // process ends.
  if (RunLogged({bin_ + "/initdb", "-D", data_, "-U", "qel", "-A", "trust", "-E", "UTF8", "--no-locale", "--no-sync"},
                directory_, log) != 0) {
    throw std::runtime_error("initdb failed:\n" + Contents(log));
  }
  std::ofstream conf(data_ + "/postgresql.conf", std::ios::app);
  // Appended at the end, where a setting overrides an earlier one of the same name. No TCP port is
  // opened.
  conf << "listen_addresses = ''\n"
       << "unix_socket_directories = '" << directory_ << "'\n"
       << "fsync = off\n";
  conf.close();
  Start();
}

PgServer::~PgServer() {
  // Closing the pipe wakes the guardian; waiting for it means the server is stopped and its
  // directory gone on return.
  close(guardianPipe_);
  int status = 0;
  waitpid(guardian_, &status, 0);
}

std::string PgServer::Conninfo(const std::string& database, const std::string& user) const {
  // A host that begins with a slash is taken by libpq as the socket's directory, and the port is
  // part of the socket's file name.
  return "host=" + directory_ + " port=5432 dbname=" + database + " user=" + user;
}

std::string PgServer::SocketFile() const { return directory_ + "/.s.PGSQL.5432"; }

void PgServer::Start() {
  const std::string log = directory_ + "/server.log";
  // -w returns once the server accepts connections, or fails after 120 seconds.
  if (RunLogged({bin_ + "/pg_ctl", "start", "-D", data_, "-l", log, "-w", "-t", "120"}, directory_,
                directory_ + "/pg_ctl.log") != 0) {
    throw std::runtime_error("the server did not start:\n" + Contents(log));
  }
}

void PgServer::Stop(bool immediate) {
  // "fast" shuts down in order; "immediate" skips the final checkpoint, so the next start goes
  // through recovery.
  RunLogged({bin_ + "/pg_ctl", "stop", "-D", data_, "-m", immediate ? "immediate" : "fast", "-w", "-t", "120"},
            directory_, directory_ + "/pg_ctl.log");
}

void PgServer::Sql(const std::string& sql, const std::string& database) const {
  const std::string log = directory_ + "/psql.log";
  // RunLogged appends, so the log is emptied first and an error shows this statement's output
  // alone.
  std::ofstream(log, std::ios::trunc).close();
  if (RunLogged({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", Conninfo(database), "-c", sql}, directory_,
                log) != 0) {
    throw std::runtime_error("psql failed: " + Contents(log));
  }
}

void PgServer::AddPasswordRole(const std::string& role, const std::string& password) {
  Sql("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'");
  const std::string hba = data_ + "/pg_hba.conf";
  const std::string old = Contents(hba);
  // The first matching line of pg_hba.conf decides, so the role's line goes above the "trust"
  // lines from initdb. The old text is read beforehand because this open empties the file.
  std::ofstream(hba, std::ios::trunc) << "local all " << role << " scram-sha-256\n" << old;
  Sql("SELECT pg_reload_conf()");
}

}  // namespace test_support
