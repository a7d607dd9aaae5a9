// qelcheck [-C DIR] [--repair] [DIR]: checks both databases of a data set (DIR, the
// current directory by default) against every rule of the keyed files and
// reports in plain words what is wrong. With --repair it rebuilds what is
// damaged from the data files, after copying each file it changes to
// "<name>.bak-YYYYMMDD-HHMMSS". Without --repair nothing is changed.
//
// Exit codes: 0 all is well; 1 problems were found and all of them repaired;
// 2 problems remain (found without --repair, or not repairable); 3 usage
// error, the directory cannot be entered, or it holds no file of either
// database.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace check {

constexpr int kAllWell = 0;
constexpr int kRepaired = 1;
constexpr int kProblems = 2;
constexpr int kUsage = 3;
constexpr int kNoDataSet = kUsage;

// Runs the tool with `args` (the arguments after the program name),
// writing its report (and --help, --version) to `out` and a bad command
// line to `err`. Changes the current directory to -C DIR, then to DIR.
// `name` is the command the report speaks as ("qel check" in qel).
int RunQelCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::string& name = "qelcheck");

// The same with everything on `out`.
inline int RunQelCheck(const std::vector<std::string>& args, std::ostream& out,
                       const std::string& name = "qelcheck") {
  return RunQelCheck(args, out, out, name);
}

}  // namespace check
