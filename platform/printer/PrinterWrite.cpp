#include "platform/printer/PrinterWrite.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Signals.h"

namespace platform::printer {
namespace {
// Error output kept from a print command: enough for its first line.
constexpr std::size_t kDrainedLimit = 4096;
}  // namespace

int PrinterTimeoutMs() {
  const char* text = std::getenv(kPrinterTimeoutVariable);
  if (text == nullptr || *text == '\0') return kDefaultPrinterTimeoutMs;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) {
    return kDefaultPrinterTimeoutMs;
  }
  return std::max(1, static_cast<int>(seconds * 1000));
}

std::string TimeoutText(int timeoutMs) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g s", timeoutMs / 1000.0);
  return seconds;
}

std::string TookNothingCause(const char* who, int timeoutMs) {
  return std::string(who) + " took nothing for " + TimeoutText(timeoutMs);
}

bool DrainInto(int fd, std::string* out) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      if (out->size() < kDrainedLimit) out->append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0;  // 0 is the end; EAGAIN means more may come
  }
}

int WriteWithin(int fd, std::string_view bytes, int timeoutMs, int drainFd,
                std::string* drained) {
  static const bool brokenPipesIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)brokenPipesIgnored;
  using Clock = std::chrono::steady_clock;
  auto lastProgress = Clock::now();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      lastProgress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    // Nothing taken: wait for room, up to the timeout counted from the last
    // byte that went through.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock::now() - lastProgress);
    const long long left = timeoutMs - waited.count();
    if (left <= 0) return ETIMEDOUT;
    // A program told to end does not wait on a printer; the signal's
    // self-pipe wakes the wait (a signal just before it included).
    if (signals::PendingTermination() != 0) return EINTR;
    pollfd p[3] = {{fd, POLLOUT, 0}, {signals::WakeDescriptor(), POLLIN, 0}, {drainFd, POLLIN, 0}};
    const int ready = poll(p, drainFd >= 0 ? 3 : 2, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return errno;
    // Resizes are taken from their flag at the next key read: emptying the
    // pipe here loses nothing.
    if ((p[1].revents & POLLIN) != 0) signals::DrainWake();
    if (drainFd >= 0 && (p[2].revents & (POLLIN | POLLHUP)) != 0) {
      if (!DrainInto(drainFd, drained)) drainFd = -1;
    }
  }
  return 0;
}

int WaitUntilTaken(int fd, int timeoutMs, int drainFd, std::string* drained) {
  using Clock = std::chrono::steady_clock;
  // The kernel reports no event when a pipe's buffer empties, so the count
  // of unread bytes is looked at a few times a second.
  constexpr int kLookEveryMs = 5;
  auto lastProgress = Clock::now();
  int left = -1;
  for (;;) {
    int unread = 0;
    if (ioctl(fd, FIONREAD, &unread) < 0) return errno;
    if (unread == 0) return 0;
    if (left < 0 || unread < left) lastProgress = Clock::now();
    left = unread;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock::now() - lastProgress);
    if (waited.count() >= timeoutMs) return ETIMEDOUT;
    if (signals::PendingTermination() != 0) return EINTR;
    // No events asked for: poll still reports POLLERR once no reader is left.
    pollfd p[2] = {{fd, 0, 0}, {drainFd, POLLIN, 0}};
    const int ready = poll(p, drainFd >= 0 ? 2 : 1, kLookEveryMs);
    if (ready < 0 && errno != EINTR) return errno;
    if ((p[0].revents & (POLLERR | POLLHUP)) != 0) return EPIPE;
    if (drainFd >= 0 && (p[1].revents & (POLLIN | POLLHUP)) != 0) {
      if (!DrainInto(drainFd, drained)) drainFd = -1;
    }
  }
}

}  // namespace platform::printer
