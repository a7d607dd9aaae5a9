// Waiting for what another process or thread brings about: the condition is
// polled until it holds or a deadline passes. A wait ends as soon as its
// condition holds, so the deadline only bounds a wait that fails; it is long
// enough for a machine loaded many times over, with the programs under the
// sanitizers.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

inline constexpr std::chrono::milliseconds kPatience{60000};

// True once `done()` is true; false when it is still false at the deadline.
template <typename Condition>
bool WaitUntil(Condition done, std::chrono::milliseconds deadline = kPatience) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace test_support
