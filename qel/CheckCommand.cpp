// qel check [--repair]: the checks and repairs of qelcheck, on the data set
// qel works on. The exit codes are qelcheck's: 0 all is well, 1 problems
// found and all repaired, 2 problems remain.
#include <CLI/CLI.hpp>
#include <iostream>

#include "qel/Commands.h"
#include "tools/DataSetFiles.h"
#include "repair/SetReplacement.h"
#include "check/QelCheck.h"

namespace qel {

Runner SetupCheck(CLI::App& app) {
  auto repairing = std::make_shared<bool>(false);
  app.add_flag("--repair", *repairing,
               "Rebuild what is damaged from the data files, after a backup copy "
               "(NAME.bak-YYYYMMDD-HHMMSS) of each file changed");
  return [repairing] {
    if (*repairing && repair::ReplacementPending() && repair::JournalNotAFile().empty()) {
      // An interrupted import or restore is completed first, as the next
      // writer's start would complete it. What is no journal is reported
      // by the check, as qelcheck reports it.
      tools::DataSetLock lock;
      std::string message;
      std::vector<std::string> notices;
      if (!lock.Take(false, message, notices)) {
        std::cout << "qel check: refused: " << message << "\n";
        return check::kProblems;
      }
      for (const std::string& notice : notices) std::cout << "Repaired first: " << notice << "\n";
    }
    std::vector<std::string> args;
    if (*repairing) args.push_back("--repair");
    return check::RunQelCheck(args, std::cout, "qel check");
  };
}

}  // namespace qel
