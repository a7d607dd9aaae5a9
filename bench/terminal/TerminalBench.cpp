// Rewrites a 6-digit counter in a small window 100,000 times with a key poll
// between writes (the shape of a report's progress window), once on the
// terminal backend drawing into a pseudo-terminal whose bytes a reader thread
// drains and counts, once on the memory backend. Prints the time per update,
// the bytes the terminal received and the ratio of the two times.
//
//   terminal_bench [updates]
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/Backend.h"
#include "platform/Console.h"
#include "platform/MemoryBackend.h"
#include "platform/ScreenModel.h"
#include "platform/terminal/TerminalBackend.h"

namespace {

using Clock = std::chrono::steady_clock;

// The progress-window loop; returns the seconds it took.
double RunCounter(long updates) {
  platform::SetWindow(25, 10, 55, 14);
  platform::SetTextAttribute(0x1F);
  platform::ClearWindow();
  platform::GoTo(3, 2);
  platform::Write("Records read:");
  const auto start = Clock::now();
  for (long i = 1; i <= updates; ++i) {
    platform::GoTo(17, 2);
    platform::WriteNumberPadded(i, 6);
    if (platform::KeyPressed()) platform::ReadKey();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads and counts everything the terminal side sends.
class PtyDrain {
 public:
  explicit PtyDrain(int master) : master_(master), thread_([this] { Run(); }) {}
  ~PtyDrain() { Stop(); }
  // Stops once the terminal has been quiet for a moment.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long long Bytes() const { return bytes_; }

 private:
  void Run() {
    char buffer[65536];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      const int ready = poll(&p, 1, 100);
      if (ready > 0) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return;
        bytes_ += n;
      } else if (stop_) {
        return;
      }
    }
  }

  int master_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> bytes_{0};
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  const long updates = argc > 1 ? std::atol(argv[1]) : 100000;

  // --- Terminal backend into a pseudo-terminal.
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = platform::kScreenRows;
  size.ws_col = platform::kScreenColumns;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  const int savedIn = dup(STDIN_FILENO);
  const int savedOut = dup(STDOUT_FILENO);
  std::fflush(stdout);
  setenv("TERM", "xterm-256color", 1);
  double terminalSeconds = 0;
  long long startupBytes = 0;
  long long bytes = 0;
  {
    PtyDrain drain(master);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    platform::terminal::TerminalBackend backend;
    std::string error;
    if (!backend.Open("/dev/null", &error)) {
      dup2(savedOut, STDOUT_FILENO);
      std::fprintf(stderr, "terminal_bench: %s\n", error.c_str());
      return 1;
    }
    platform::UseBackend(&backend);
    backend.Present(platform::CurrentScreen(), true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    startupBytes = drain.Bytes();
    terminalSeconds = RunCounter(updates);
    backend.Present(platform::CurrentScreen(), true);  // the last value shown
    const auto flushStart = Clock::now();
    std::fflush(stdout);
    terminalSeconds += std::chrono::duration<double>(Clock::now() - flushStart).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    bytes = drain.Bytes() - startupBytes;
    backend.Close(false);
    std::fflush(stdout);
    dup2(savedIn, STDIN_FILENO);
    dup2(savedOut, STDOUT_FILENO);
    drain.Stop();
  }
  close(slave);
  close(master);

  // --- Memory backend.
  platform::MemoryBackend memory;
  platform::UseBackend(&memory);
  const double memorySeconds = RunCounter(updates);

  const double terminalNs = terminalSeconds * 1e9 / static_cast<double>(updates);
  const double memoryNs = memorySeconds * 1e9 / static_cast<double>(updates);
  std::printf("progress counter, %ld updates with a key poll between\n", updates);
  std::printf("  terminal backend (pty): %9.1f ns/update  %10.3f s total  %lld bytes sent "
              "(%.2f bytes/update)\n",
              terminalNs, terminalSeconds, bytes,
              static_cast<double>(bytes) / static_cast<double>(updates));
  std::printf("  memory backend:         %9.1f ns/update  %10.3f s total  (%d urgent, %d deferred "
              "presents)\n",
              memoryNs, memorySeconds, memory.UrgentPresents(), memory.DeferredPresents());
  std::printf("  terminal / memory:      %9.1fx\n", terminalNs / memoryNs);
  return 0;
}
