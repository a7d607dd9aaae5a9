/*
 * Forks a child whose lines come back through a pipe; the parent collects the bytes, reaps the
 * child and then splits them.
 */
#include "tests/safety/ChildLines.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace safety {

std::vector<std::string> RunInChild(const std::function<void(const LineSender&)>& body) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    const int out = fds[1];
    body([out](const std::string& line) {
      const std::string text = line + "\n";
      if (write(out, text.data(), text.size()) < 0) _exit(70);
    });
    _exit(0);
  }
  // While the parent holds a write end, `read` would never report the end.
  close(fds[1]);
  std::string buffer;
  char chunk[4096];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) buffer.append(chunk, static_cast<std::size_t>(n));
  close(fds[0]);
  // Waiting before reading could hang on a child blocked by a full pipe.
  waitpid(pid, nullptr, 0);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Text after the last newline is dropped.
  for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(buffer.substr(start, end - start));
  }
  return lines;
}

}  // namespace safety
