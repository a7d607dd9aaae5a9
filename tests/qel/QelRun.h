// Runs the real qel binary in a directory, without a terminal.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/Harness.h"

namespace qeltest {

inline e2e::RunResult Qel(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), QEL_PATH);
  return e2e::RunWithoutTerminal(args, dir);
}

}  // namespace qeltest
