// qel serve over N software and N hardware records (default 100,000 each),
// 50 clients at once on loopback, each on its own keep-alive connection:
//
//   search   /search?q=... across every field of both databases (a text
//            that 1 record in 1,000 holds), against `qel search` of the
//            same text run once as a command in the same run
//   record   /record/software/K for random K, against /style.css (the
//            server's cost of a request without the data set) under the
//            same load
//
// Each figure: median and 99th percentile of the latencies of a bounded
// number of requests; the server's peak resident memory (VmHWM) at the end.
//
//   serve_bench [N] [search requests] [record requests]
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kClients = 50;

int RunQel(const std::string& dir, const std::string& args) {
  return std::system(("cd " + dir + " && " + QEL_PATH + " " + args + " >/dev/null").c_str());
}

void WriteCsv(const std::string& path, const char* header, int count, const char* prefix) {
  std::ofstream out(path, std::ios::binary);
  out << header << "\r\n";
  for (int i = 0; i < count; ++i) {
    out << prefix << i << ",Department " << i % 40 << ",Division " << i % 7 << ",AS-" << i % 997
        << ",Ferngrove Supply," << (i % 1000 == 7 ? "Quasar " : "Widget ") << i << ",SN" << i * 7 << ",R"
        << i % 300 << ",Pat Quill " << i % 50 << "\r\n";
  }
}

struct Server {
  pid_t pid = -1;
  int port = 0;
};

Server Start(const std::string& dir) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  Server server;
  server.pid = fork();
  if (server.pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl(QEL_PATH, QEL_PATH, "-C", dir.c_str(), "serve", "--listen", "127.0.0.1:0", nullptr);
    _exit(127);
  }
  close(out[1]);
  std::FILE* in = fdopen(out[0], "r");
  char line[256];
  if (std::fgets(line, sizeof line, in) == nullptr) std::exit(1);
  const std::string text = line;
  server.port = std::stoi(text.substr(text.rfind(':') + 1));
  return server;
}

long PeakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct Latencies {
  double Median = 0, P99 = 0;
  int Failed = 0;
};

// `requests` requests spread over kClients clients at once, each on a
// connection of its own; `target(i)` the
// i-th one's target.
template <typename Target>
Latencies Load(int port, int requests, Target target) {
  std::vector<double> seconds(static_cast<std::size_t>(requests));
  std::atomic<int> next{0}, failed{0};
  std::atomic<int> connected{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_read_timeout(600, 0);
      // Connected before the clock starts: the figures are of requests,
      // not of 50 connections opened in the same instant.
      client.Get("/style.css");
      ++connected;
      while (connected < kClients) std::this_thread::yield();
      for (int i; (i = next++) < requests;) {
        const auto start = Clock::now();
        auto reply = client.Get(target(i));
        seconds[static_cast<std::size_t>(i)] = std::chrono::duration<double>(Clock::now() - start).count();
        if (!reply || reply->status != 200) ++failed;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  std::sort(seconds.begin(), seconds.end());
  Latencies l;
  l.Median = seconds[seconds.size() / 2];
  l.P99 = seconds[std::min(seconds.size() - 1, seconds.size() * 99 / 100)];
  l.Failed = failed;
  return l;
}

void Report(const char* what, const Latencies& ours, const char* peer, const Latencies& theirs) {
  std::printf("  %-8s median %8.2f ms  p99 %8.2f ms   %-22s median %8.2f ms  p99 %8.2f ms   ratio %.2f%s\n", what,
              ours.Median * 1000, ours.P99 * 1000, peer, theirs.Median * 1000, theirs.P99 * 1000,
              ours.Median / theirs.Median, ours.Failed + theirs.Failed ? "  (requests failed!)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int searches = argc > 2 ? std::atoi(argv[2]) : 200;
  const int records = argc > 3 ? std::atoi(argv[3]) : 5000;
  char pattern[] = "/tmp/serve_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  WriteCsv(dir + "/s.csv",
           "DEPT SER NUM,DEPT,DIVISION,ASDP NUMBER,MANUFACTURER,SOFTWARE TITLE,SERIAL NUMBER,ROOM NUMBER,PRIMARY USER",
           n, "S");
  WriteCsv(dir + "/h.csv",
           "PLANT PROPERTY NUMBER,DEPT,DIVISION,ASDP NUMBER,MANUFACTURER,ITEM,SERIAL NUMBER,ROOM NUMBER,PRIMARY USER",
           n, "P");
  if (RunQel(dir, "init --site 'FERNGROVE DEPOT' --printer 1") != 0 ||
      RunQel(dir, "import s.csv --db software") != 0 || RunQel(dir, "import h.csv --db hardware") != 0) {
    std::fprintf(stderr, "setting up the data set failed\n");
    return 1;
  }
  std::printf("qel serve over %d + %d records, %d clients at once (%d searches, %d record pages)\n", n, n,
              kClients, searches, records);

  const auto cliStart = Clock::now();
  RunQel(dir, "search quasar");
  Latencies cli;
  cli.Median = cli.P99 = std::chrono::duration<double>(Clock::now() - cliStart).count();

  Server server = Start(dir);
  const Latencies search = Load(server.port, searches, [](int) { return std::string("/search?q=quasar"); });
  std::mt19937 random(7);
  std::vector<int> slots(static_cast<std::size_t>(records));
  for (int& slot : slots) slot = 1 + static_cast<int>(random() % static_cast<unsigned>(n));
  const Latencies record =
      Load(server.port, records, [&](int i) { return "/record/software/" + std::to_string(slots[i]); });
  const Latencies style = Load(server.port, records, [](int) { return std::string("/style.css"); });
  const long peak = PeakKb(server.pid);
  kill(server.pid, SIGTERM);
  int status = 0;
  waitpid(server.pid, &status, 0);

  Report("search", search, "qel search (one run)", cli);
  Report("record", record, "/style.css", style);
  std::printf("  server peak memory %ld kB; ended %s\n", peak,
              WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "cleanly" : "badly");
  fs::remove_all(dir);
  return 0;
}
