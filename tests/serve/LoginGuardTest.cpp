// The rate limit of qel serve's logins on its own: the count per address,
// a login that works, and the bound on the addresses it follows.
#include <gtest/gtest.h>

#include "serve/LoginGuard.h"

namespace servetest {
namespace {

// Addresses as text only (the guard sees no network): the documentation range.
std::string Address(int n) { return "2001:db8::" + std::to_string(n); }

TEST(LoginGuard, FiveTriesThenTheLockoutForThatAddressOnly) {
  serve::LoginGuard guard(60);
  for (int i = 0; i < serve::kMostFailures; ++i) EXPECT_EQ(guard.Admit("192.0.2.1"), 0) << i;
  const int wait = guard.Admit("192.0.2.1");
  EXPECT_GE(wait, 59);
  EXPECT_LE(wait, 60);
  EXPECT_GT(guard.Admit("192.0.2.1"), 0);
  guard.Succeeded("192.0.2.1");  // cannot have logged in while locked out: nothing changes
  EXPECT_GT(guard.Admit("192.0.2.1"), 0);
  EXPECT_EQ(guard.Admit("192.0.2.2"), 0);
}

TEST(LoginGuard, ALoginThatWorksClearsItsAddress) {
  serve::LoginGuard guard(60);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < serve::kMostFailures - 1; ++i) EXPECT_EQ(guard.Admit("192.0.2.3"), 0);
    EXPECT_EQ(guard.Admit("192.0.2.3"), 0);
    guard.Succeeded("192.0.2.3");
  }
}

TEST(LoginGuard, AFloodOfAddressesDoesNotLiftALockout) {
  serve::LoginGuard guard(60);
  for (int i = 0; i <= serve::kMostFailures; ++i) guard.Admit("192.0.2.9");
  ASSERT_GT(guard.Admit("192.0.2.9"), 0);
  // One try from each of twice as many addresses as it follows.
  for (int n = 0; n < 2 * static_cast<int>(serve::kMostAddresses); ++n) ASSERT_EQ(guard.Admit(Address(n)), 0) << n;
  EXPECT_GT(guard.Admit("192.0.2.9"), 0);
  // The earliest of the flood were dropped to make room: they start afresh.
  for (int i = 0; i < serve::kMostFailures; ++i) EXPECT_EQ(guard.Admit(Address(0)), 0) << i;
}

}  // namespace
}  // namespace servetest
