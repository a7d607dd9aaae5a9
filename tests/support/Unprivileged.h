// Runs part of a test in a child process: with limits of its own, or without
// the privileges that let root open any file, so that permission checks are
// tested in CI, which runs as root.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace test_support {

// The user that permission checks run as when the test runs as root.
constexpr uid_t kNobody = 65534;

// Runs `body` in a child process and returns its exit status: body's
// result, or 98 when the child did not exit normally. For a test that
// changes what the process may do (its limits, its signals).
inline int RunInChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

// Runs `body` in a child process (as user and group nobody when the test runs
// as root) and returns its exit status: body's result, 98 when the child did
// not exit normally, 99 when the privileges could not be dropped. The child's
// working directory is the parent's; make it and its files reachable for
// nobody first (`OpenToEveryone`).
inline int RunUnprivileged(const std::function<int()>& body) {
  return RunInChild([&] {
    if (getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return 99;
    return body();
  });
}

}  // namespace test_support
