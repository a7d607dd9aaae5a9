// The real `qel serve` started by a test on a free port, and what the tests
// ask it: pages over HTTP, raw requests, the end by SIGTERM.
#pragma once

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace servetest {

class ServeProcess {
 public:
  // Starts `qel -C dir serve --listen HOST:PORT extra...` (PORT 0: a free
  // one); Port() is 0 when it did not start (FirstLine says why).
  ServeProcess(const std::string& dir, const std::string& host, std::vector<std::string> extra = {},
               int port = 0)
      : host_(host) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      close(out[0]);
      std::vector<std::string> args = {QEL_PATH, "-C", dir, "serve", "--listen", host + ":" + std::to_string(port)};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    output_ = fdopen(out[0], "r");
    char line[512];
    if (std::fgets(line, sizeof line, output_) != nullptr) {
      first_ = line;
      const std::string prefix = "Serving http://" + host + ":";
      if (first_.rfind(prefix, 0) == 0) port_ = std::stoi(first_.substr(prefix.size()));
    }
    // The rest is read as it comes (the access log, warnings), so that a
    // server logging many requests never waits on a full pipe.
    reader_ = std::thread([this] {
      char more[512];
      while (std::fgets(more, sizeof more, output_) != nullptr) {
        std::lock_guard<std::mutex> hold(mutex_);
        rest_ += more;
      }
    });
  }
  ~ServeProcess() { Stop(); }

  int Port() const { return port_; }
  const std::string& FirstLine() const { return first_; }

  httplib::Result Get(const std::string& target, const httplib::Headers& headers = {}) {
    httplib::Client client(host_, port_);
    client.set_read_timeout(60, 0);
    return client.Get(target, headers);
  }

  // Sends `request` as it is and returns all the server answered.
  std::string Raw(const std::string& request) const { return RawFrom("", request); }
  // The same from the loopback address `source` (empty: any), the
  // connection's sending side shut down after the request when
  // `halfClose` (as nc -N and some health checks do).
  std::string RawFrom(const std::string& source, const std::string& request, bool halfClose = false) const;

  // What the server printed after its first line so far.
  std::string Printed() {
    std::lock_guard<std::mutex> hold(mutex_);
    return rest_;
  }

  // `signal` (SIGTERM, or SIGINT as Ctrl-C sends it), then the exit code;
  // Rest() is what the server printed after its first line.
  int Stop(int signal = SIGTERM) { return End(signal); }
  // The exit code of a server that ends by itself.
  int Wait() { return End(0); }
  const std::string& Rest() const { return rest_; }

 private:
  int End(int signal) {
    if (pid_ <= 0) {
      if (reader_.joinable()) reader_.join();  // a fork that failed: the pipe has ended
      return exit_;
    }
    if (signal != 0) kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    if (output_ != nullptr) std::fclose(output_);
    output_ = nullptr;
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exit_;
  }

  std::string host_;
  pid_t pid_ = -1;
  std::FILE* output_ = nullptr;
  std::string first_;
  std::mutex mutex_;
  std::string rest_;  // guarded by mutex_ while reader_ runs
  std::thread reader_;
  int port_ = 0;
  int exit_ = -1;
};

}  // namespace servetest
