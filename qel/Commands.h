// The set-up function of each subcommand (one source file each), listed in
// the table of Subcommands.cpp.
#pragma once

#include "qel/Subcommand.h"

namespace qel {

Runner SetupInit(CLI::App& app);
Runner SetupConfig(CLI::App& app);
Runner SetupCheck(CLI::App& app);
Runner SetupBackup(CLI::App& app);
Runner SetupRestore(CLI::App& app);
Runner SetupExport(CLI::App& app);
Runner SetupSearch(CLI::App& app);
Runner SetupImport(CLI::App& app);
Runner SetupDeleted(CLI::App& app);
Runner SetupUndelete(CLI::App& app);
Runner SetupPrint(CLI::App& app);
Runner SetupLabels(CLI::App& app);
Runner SetupServe(CLI::App& app);
Runner SetupSync(CLI::App& app);
Runner SetupJournal(CLI::App& app);
Runner SetupHistory(CLI::App& app);
Runner SetupRevert(CLI::App& app);

}  // namespace qel
