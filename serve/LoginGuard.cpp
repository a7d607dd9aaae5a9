/*
 * Counts login tries per client address and refuses an address that has used them up. Admit counts
 * a try it lets through as a failure in advance; Succeeded takes the count back by dropping the
 * entry. Both work on one map under mutex_, and MakeRoom relies on Admit holding that lock.
 */
#include "serve/LoginGuard.h"

#include <algorithm>

namespace serve {

namespace {

int SecondsUntil(std::chrono::steady_clock::duration left) {
  // Rounded up, so 59.2 s left gives 60, and never 0, which from Admit would mean admitted.
  return std::max(1, static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count()));
}

}  // namespace

int LoginGuard::Admit(const std::string& address) {
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> hold(mutex_);
  auto found = tries_.find(address);
  if (found == tries_.end()) {
    MakeRoom(now);
    found = tries_.emplace(address, Tries{0, now, {}, now}).first;
  }
  Tries& tries = found->second;
  tries.Last = now;
  if (now < tries.LockedUntil) return SecondsUntil(tries.LockedUntil - now);
  if (tries.Failures == 0 || now - tries.First >= std::chrono::seconds(kFailureWindowSeconds)) {
    tries = Tries{0, now, {}, now};
  }
  // Five tries raise Failures to 5 and pass; a sixth within the window lands here. The count goes
  // back to 0, so the first try after the lockout opens a new window.
  if (tries.Failures >= kMostFailures) {
    tries = Tries{0, now, now + lockout_, now};
    return SecondsUntil(lockout_);
  }
  ++tries.Failures;
  return 0;
}

void LoginGuard::Succeeded(const std::string& address) {
  std::lock_guard<std::mutex> hold(mutex_);
  const auto found = tries_.find(address);
  // A try admitted earlier may log in after later ones locked the address; the lockout then
  // stands.
  if (found != tries_.end() && Clock::now() >= found->second.LockedUntil) tries_.erase(found);
}

void LoginGuard::MakeRoom(Clock::time_point now) {
  if (tries_.size() < kMostAddresses) return;
  for (auto it = tries_.begin(); it != tries_.end();) {
    const bool over =
        now >= it->second.LockedUntil && now - it->second.First >= std::chrono::seconds(kFailureWindowSeconds);
    it = over ? tries_.erase(it) : std::next(it);
  }
  if (tries_.size() < kMostAddresses) return;
  // The least recent goes, an address locked out last of all: a flood of
  // new addresses must not lift a lockout.
  const auto before = [now](const auto& a, const auto& b) {
    const bool aLocked = now < a.second.LockedUntil, bLocked = now < b.second.LockedUntil;
    if (aLocked != bLocked) return bLocked;
    return aLocked ? a.second.LockedUntil < b.second.LockedUntil : a.second.Last < b.second.Last;
  };
  // Reached only with a full map, so there is an element to erase.
  tries_.erase(std::min_element(tries_.begin(), tries_.end(), before));
}

}  // namespace serve
