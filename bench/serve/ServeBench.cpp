// qel serve over N software and N hardware records (default 100,000 each),
// on loopback, the server and the clients on separate cores (the machine's
// cores split in two halves, at least one each):
//
//   search alone   /search?q=... across every field of both databases (a
//                  text that 1 record in 1,000 holds) from one client, and
//                  `qel search` of the same text run once as a command
//   search xC      the same search from C clients at once, for each client
//                  count given (default 1 10 50), each on a keep-alive
//                  connection of its own
//   C words        C clients at once, each searching for a word of its own
//                  (up to 50 words, each held by as many records as the
//                  first text), so that no two share a page
//   record xC      /record/software/K for random K from C clients, against
//                  /style.css (the cost of a request without the data set)
//   tables         pages of the list of every record, of a report and of
//                  the search results, sorted, from 1 and 10 clients
//   start page     the worst and the median latency of the start page,
//                  asked for every 20 ms by one client while three clients
//                  download /report/1.pdf (every hardware record, as the
//                  report prints them) at once
//
// Each figure: median and 99th percentile of a bounded number of
// requests, and the processor time each side used for them (so that a
// figure is seen to be the server's, not the clients'); the server's peak
// resident memory (VmHWM) at the end. The clients block (a latch starts
// them together; they never spin), so a client pinned beside the server
// cannot starve it, and read each answer into a buffer they throw away
// (RawHttp.h), checking that it is whole and holds what it should.
//
//   serve_bench [--records N] [--searches S] [--pages P] [--search-only] [CLIENTS...]
//
// --search-only: the search figures alone (no record pages, tables or reports).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RawHttp.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int RunQel(const std::string& dir, const std::string& args) {
  return std::system(("cd " + dir + " && " + QEL_PATH + " " + args + " >/dev/null").c_str());
}

// The texts searched for: "quasar" in the title of 1 record in 1,000, and
// 50 words more, each in as many other records as "quasar" is (record i
// has the word of client k when i % 1000 is 13 + 20 k).
constexpr int kWords = 50;
// The rows of a table's page (serve/TableLinks.h).
constexpr int kRowsPerPage = 500;
std::string Word(int k) { return std::string("Nebula") + static_cast<char>('a' + k / 26) + static_cast<char>('a' + k % 26); }
int WordOf(int i) { return i % 20 == 13 ? i / 20 % kWords : -1; }

void WriteCsv(const std::string& path, const char* header, int count, const char* prefix) {
  std::ofstream out(path, std::ios::binary);
  out << header << "\r\n";
  for (int i = 0; i < count; ++i) {
    const std::string title = i % 1000 == 7 ? "Quasar " : WordOf(i) >= 0 ? Word(WordOf(i)) + " " : "Widget ";
    out << prefix << i << ",Department " << i % 40 << ",Division " << i % 7 << ",AS-" << i % 997
        << ",Ferngrove Supply," << title << i << ",SN" << i * 7 << ",R" << i % 300 << ",Pat Quill " << i % 50
        << "\r\n";
  }
}

// The records of one database holding "quasar" or word k, as the search
// page counts them.
std::string CountShown(int n, int rest) {
  return "<span class=\"count\">" + std::to_string(n > rest ? (n - 1 - rest) / 1000 + 1 : 0) + "</span>";
}

// The cores this process may use, split in two: the server's and the
// clients'. With one core both share it.
struct Cores {
  cpu_set_t Server, Clients;
  int ServerCount = 0, ClientCount = 0;
};

Cores SplitCores() {
  cpu_set_t all;
  CPU_ZERO(&all);
  sched_getaffinity(0, sizeof all, &all);
  std::vector<int> ids;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) ids.push_back(cpu);
  }
  Cores cores;
  CPU_ZERO(&cores.Server);
  CPU_ZERO(&cores.Clients);
  const std::size_t half = std::max<std::size_t>(1, ids.size() / 2);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i < half) {
      CPU_SET(ids[i], &cores.Server);
      ++cores.ServerCount;
    }
    if (i >= half || ids.size() == 1) {
      CPU_SET(ids[i], &cores.Clients);
      ++cores.ClientCount;
    }
  }
  return cores;
}

struct Server {
  pid_t pid = -1;
  int port = 0;
};

Server Start(const std::string& dir, const cpu_set_t& cores) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  Server server;
  server.pid = fork();
  if (server.pid == 0) {
    sched_setaffinity(0, sizeof cores, &cores);
    dup2(out[1], STDOUT_FILENO);
    // The access log is written (its cost is part of what is timed), but
    // not onto the benchmark's own output.
    const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (discard >= 0) dup2(discard, STDERR_FILENO);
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

// The scheduler's count of a process's threads: the time they ran and the
// time they were ready to run but waited for a core (another process's
// thread on it, or one of their own). A side whose run plus wait is far
// below the wall time was idle, waiting for the other side.
struct CpuTimes {
  double Ran = 0, Waited = 0;
};

CpuTimes& operator+=(CpuTimes& sum, const CpuTimes& more) {
  sum.Ran += more.Ran;
  sum.Waited += more.Waited;
  return sum;
}

CpuTimes operator-(const CpuTimes& end, const CpuTimes& start) {
  return {end.Ran - start.Ran, end.Waited - start.Waited};
}

CpuTimes TaskCpu(const fs::path& schedstat) {
  std::ifstream stat(schedstat);
  long long ran = 0, waited = 0;
  stat >> ran >> waited;
  return {static_cast<double>(ran) / 1e9, static_cast<double>(waited) / 1e9};
}

// Every thread of another process (the server's live as long as it does).
CpuTimes ProcessCpu(pid_t pid) {
  CpuTimes times;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    times += TaskCpu(task.path() / "schedstat");
  }
  return times;
}

// The calling thread (a client, counted before it ends).
CpuTimes ThreadCpu() { return TaskCpu("/proc/thread-self/schedstat"); }

struct Latencies {
  double Median = 0, P99 = 0, Worst = 0;
  int Count = 0, Failed = 0;
  // Wall time of the whole load and what each side's threads did in it.
  double Wall = 0;
  CpuTimes Server, Clients;
};

Latencies Summarize(std::vector<double> seconds, int failed) {
  Latencies l;
  l.Failed = failed;
  l.Count = static_cast<int>(seconds.size());
  if (seconds.empty()) return l;
  std::sort(seconds.begin(), seconds.end());
  l.Median = seconds[seconds.size() / 2];
  l.P99 = seconds[std::min(seconds.size() - 1, seconds.size() * 99 / 100)];
  l.Worst = seconds.back();
  return l;
}

// A request's target and a text its answer must hold (none when empty).
struct Request {
  std::string Target;
  std::string Holds;
};

// `requests` requests spread over `clients` clients at once, each on a
// connection of its own, opened (and used once) before the clock starts so
// that the figures are of requests, not of connections opened in the same
// instant; `target(i, c)` is the i-th request, sent by client c.
template <typename Target>
Latencies Load(const Server& server, int clients, int requests, Target target) {
  std::vector<double> seconds(static_cast<std::size_t>(requests));
  std::atomic<int> next{0}, failed{0};
  std::latch connected(clients + 1);
  std::mutex cpuMutex;
  CpuTimes clientCpu;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      bench::RawHttp client(server.port);
      client.Get("/style.css");
      connected.arrive_and_wait();
      const CpuTimes cpuStart = ThreadCpu();
      for (int i; (i = next++) < requests;) {
        const Request request = target(i, c);
        const auto start = Clock::now();
        const bench::RawHttp::Answer answer = client.Get(request.Target, request.Holds);
        seconds[static_cast<std::size_t>(i)] = std::chrono::duration<double>(Clock::now() - start).count();
        if (answer.Status != 200 || (!request.Holds.empty() && !answer.Holds)) ++failed;
      }
      const CpuTimes used = ThreadCpu() - cpuStart;
      std::lock_guard<std::mutex> hold(cpuMutex);
      clientCpu += used;
    });
  }
  connected.arrive_and_wait();
  const auto wallStart = Clock::now();
  const CpuTimes serverStart = ProcessCpu(server.pid);
  for (std::thread& t : threads) t.join();
  Latencies l = Summarize(std::move(seconds), failed);
  l.Wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
  l.Server = ProcessCpu(server.pid) - serverStart;
  l.Clients = clientCpu;
  return l;
}

// The start page every 20 ms while three clients download the big report's
// PDF; the downloads' own time beside it.
struct UnderReports {
  Latencies StartPage;
  double PdfSeconds = 0;
  long PdfBytes = 0;
  int PdfFailed = 0;
};

UnderReports StartPageUnderReports(int port) {
  constexpr int kDownloads = 3;
  UnderReports result;
  std::atomic<int> running{kDownloads};
  std::atomic<long> bytes{0};
  std::atomic<int> failed{0};
  std::latch ready(kDownloads + 1);
  const auto start = Clock::now();
  std::vector<std::thread> downloads;
  for (int d = 0; d < kDownloads; ++d) {
    downloads.emplace_back([&] {
      bench::RawHttp client(port);
      client.Get("/style.css");
      ready.arrive_and_wait();
      const bench::RawHttp::Answer answer = client.Get("/report/1.pdf", "%%EOF");
      if (answer.Status != 200 || !answer.Holds) {
        ++failed;
      } else {
        bytes += static_cast<long>(answer.Bytes);
      }
      --running;
    });
  }
  std::vector<double> seconds;
  bench::RawHttp client(port);
  client.Get("/style.css");
  ready.arrive_and_wait();
  int pageFailed = 0;
  while (running > 0) {
    const auto asked = Clock::now();
    const bench::RawHttp::Answer answer = client.Get("/", "</html>");
    seconds.push_back(std::chrono::duration<double>(Clock::now() - asked).count());
    if (answer.Status != 200 || !answer.Holds) ++pageFailed;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (std::thread& t : downloads) t.join();
  result.PdfSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.StartPage = Summarize(std::move(seconds), pageFailed);
  result.PdfBytes = bytes / kDownloads;
  result.PdfFailed = failed;
  return result;
}

double Ms(double seconds) { return seconds * 1000; }

void Row(const std::string& what, const Latencies& l) {
  std::printf("  %-16s median %9.2f ms  p99 %9.2f ms  worst %9.2f ms  (%d requests)%s\n", what.c_str(), Ms(l.Median),
              Ms(l.P99), Ms(l.Worst), l.Count, l.Failed != 0 ? "  REQUESTS FAILED" : "");
  if (l.Wall > 0 && l.Count > 0) {
    std::printf("  %-16s per request: server ran %.3f ms, clients %.3f ms; of the %.0f ms: server ran %.0f%%, "
                "waited for a core %.0f%%; clients ran %.0f%%, waited %.0f%%\n",
                "", Ms(l.Server.Ran) / l.Count, Ms(l.Clients.Ran) / l.Count, Ms(l.Wall), 100 * l.Server.Ran / l.Wall,
                100 * l.Server.Waited / l.Wall, 100 * l.Clients.Ran / l.Wall, 100 * l.Clients.Waited / l.Wall);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int n = 100000, searches = 200, pages = 5000;
  bool searchOnly = false;
  std::vector<int> clientCounts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--records" && i + 1 < argc) {
      n = std::atoi(argv[++i]);
    } else if (arg == "--searches" && i + 1 < argc) {
      searches = std::atoi(argv[++i]);
    } else if (arg == "--pages" && i + 1 < argc) {
      pages = std::atoi(argv[++i]);
    } else if (arg == "--search-only") {
      searchOnly = true;
    } else if (!arg.empty() && arg[0] != '-' && std::atoi(arg.c_str()) > 0) {
      clientCounts.push_back(std::atoi(arg.c_str()));
    } else {
      std::fprintf(stderr, "usage: serve_bench [--records N] [--searches S] [--pages P] [--search-only] [CLIENTS...]\n");
      return 2;
    }
  }
  if (clientCounts.empty()) clientCounts = {1, 10, 50};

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
  const Cores cores = SplitCores();
  sched_setaffinity(0, sizeof cores.Clients, &cores.Clients);
  std::printf("qel serve over %d + %d records; server on %d cores, clients on %d others\n", n, n, cores.ServerCount,
              cores.ClientCount);

  const auto cliStart = Clock::now();
  RunQel(dir, "search quasar");
  const double cliSeconds = std::chrono::duration<double>(Clock::now() - cliStart).count();

  Server server = Start(dir, cores.Server);
  const Request quasar{"/search?q=quasar", CountShown(n, 7)};
  const auto search = [&](int, int) { return quasar; };
  const auto words = [&](int, int c) {
    const int k = c % kWords;
    std::string word = Word(k);
    for (char& letter : word) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return Request{"/search?q=" + word, CountShown(n, 13 + 20 * k)};
  };
  const Latencies alone = Load(server, 1, std::max(20, searches / 5), search);
  Row("search alone", alone);
  std::printf("  %-16s %9.2f ms (one run of the command)\n", "qel search", Ms(cliSeconds));
  std::mt19937 random(7);
  std::vector<int> slots(static_cast<std::size_t>(pages));
  for (int& slot : slots) slot = 1 + static_cast<int>(random() % static_cast<unsigned>(n));
  for (int clients : clientCounts) {
    const Latencies many = Load(server, clients, searches, search);
    Row("search x" + std::to_string(clients), many);
    std::printf("  %-16s p50 %.2fx, p99 %.2fx the search alone\n", "", many.Median / alone.Median,
                many.P99 / alone.Median);
    if (clients > 1) {
      const Latencies different = Load(server, clients, searches, words);
      Row(std::to_string(clients) + " words", different);
      std::printf("  %-16s p50 %.2fx, p99 %.2fx the search alone (each client its own word)\n", "",
                  different.Median / alone.Median, different.P99 / alone.Median);
    }
    if (searchOnly) continue;
    Row("record x" + std::to_string(clients), Load(server, clients, pages, [&](int i, int) {
          return Request{"/record/software/" + std::to_string(slots[i]), "</html>"};
        }));
    Row("style.css x" + std::to_string(clients),
        Load(server, clients, pages, [](int, int) { return Request{"/style.css", {}}; }));
  }
  if (!searchOnly) {
    // Pages of the tables, each from 1 and from 10 clients: the list of
    // every record in code order and sorted by a column no index keys (its
    // order kept while the file stays the same), a report sorted by such a
    // column (a pass over the file and a sort of the page's rows), the
    // search results sorted, each at a page in the middle.
    const int middle = std::max(1, n / kRowsPerPage / 2);
    const std::string at = "&page=" + std::to_string(middle);
    const Request tables[] = {
        {"/list/software", "</html>"},
        {"/list/software?sort=-room" + at, "</html>"},
        {"/report/5?sort=-item" + at, "</html>"},
        {"/search?q=widget&sort=room" + at, "</html>"},
    };
    for (const Request& table : tables) {
      for (int clients : {1, 10}) {
        const int asked = std::max(clients * 5, pages / 50);
        Row("", Load(server, clients, asked, [&](int, int) { return table; }));
        std::printf("  %-16s %s from %d client%s\n", "", table.Target.c_str(), clients, clients == 1 ? "" : "s");
      }
    }
    const UnderReports reports = StartPageUnderReports(server.port);
    Row("start page", reports.StartPage);
    std::printf("  %-16s while 3 clients downloaded /report/1.pdf (%ld bytes each) in %.2f s%s\n", "",
                reports.PdfBytes, reports.PdfSeconds, reports.PdfFailed != 0 ? "  DOWNLOADS FAILED" : "");
  }
  const long peak = PeakKb(server.pid);
  kill(server.pid, SIGTERM);
  int status = 0;
  waitpid(server.pid, &status, 0);
  std::printf("  server peak memory %ld kB; ended %s\n", peak,
              WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "cleanly" : "badly");
  fs::remove_all(dir);
  return 0;
}
