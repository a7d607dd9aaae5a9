#include "qel/Commands.h"

namespace qel {

const std::vector<Subcommand>& Subcommands() {
  static const std::vector<Subcommand> table = {
      {"init", "Write the site's QEL.CFG (site name and printer type)", SetupInit},
      {"config", "Show the site's QEL.CFG in words", SetupConfig},
      {"check", "Check both databases and say what is wrong (--repair: rebuild what is damaged)", SetupCheck},
  };
  return table;
}

}  // namespace qel
