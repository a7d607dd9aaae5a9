// Bounds password guessing from one client address: once it has made
// kMostFailures failed logins within kFailureWindowSeconds of its first
// one, every further login from it is refused (429) for the lockout,
// without its password being checked; then it starts afresh. The password
// hash takes a while by design; this bounds what many tries can find.
//
// An attempt is counted before its password is checked, so that many
// connections trying at once from one address get no more tries than one.
// A login that works clears the failures of its address: the people behind
// one address (an office's router, a proxy) are not locked out by the
// typing errors of the morning. At most kMostAddresses are followed at
// once, so that a flood of addresses costs bounded memory: the least
// recent is dropped first, one locked out last of all. Safe to call from
// any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace serve {

constexpr int kMostFailures = 5;
constexpr int kFailureWindowSeconds = 600;
constexpr int kLockoutSeconds = 60;
constexpr std::size_t kMostAddresses = 4096;

class LoginGuard {
 public:
  explicit LoginGuard(int lockoutSeconds = kLockoutSeconds) : lockout_(lockoutSeconds) {}

  // 0 when `address` may try a login now (the try is counted); else the
  // seconds until it may (at least 1).
  int Admit(const std::string& address);
  // The try admitted for `address` logged in: its failures are cleared.
  void Succeeded(const std::string& address);

 private:
  using Clock = std::chrono::steady_clock;
  struct Tries {
    int Failures = 0;
    Clock::time_point First;        // of the failures counted
    Clock::time_point LockedUntil;  // refused until then
    Clock::time_point Last;         // its latest try
  };
  void MakeRoom(Clock::time_point now);

  const std::chrono::seconds lockout_;
  std::mutex mutex_;
  std::unordered_map<std::string, Tries> tries_;
};

}  // namespace serve
