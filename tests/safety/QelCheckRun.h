// qelcheck run in-process, its output collected; the current directory is
// put back afterwards (qelcheck enters the directory it is given).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "check/QelCheck.h"

namespace safety {

struct ToolRun {
  int code;
  std::string output;
};

inline ToolRun RunTool(std::vector<std::string> args) {
  char cwd[PATH_MAX];
  EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::ostringstream out;
  int code = check::RunQelCheck(args, out);
  EXPECT_EQ(chdir(cwd), 0);
  return {code, out.str()};
}

}  // namespace safety
