// Runs part of a test in a forked child process that reports back in lines
// of text through a pipe: the child may die on the spot (a simulated power
// loss, a fatal error report) and the parent still has every line it sent.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace safety {

// Sends one line to the parent; in the child only.
using LineSender = std::function<void(const std::string&)>;

// Forks; the child runs `body` and ends with exit code 0 (or wherever
// `body` ends it). Returns every line the child sent, once it has ended.
std::vector<std::string> RunInChild(const std::function<void(const LineSender&)>& body);

}  // namespace safety
