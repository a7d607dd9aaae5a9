/*
 * Handles the command line, starts the terminal, then runs the hardware program. A value from
 * cli::StartProgram ends the process with that code before the terminal starts, which must happen
 * before RunHardwareDb.
 */
#include "cli/CommandLine.h"
#include "hardware_db/HardwareDb.h"
#include "platform/terminal/Terminal.h"

namespace {

const cli::Program kProgram{
    .Name = "hardware_db",
    .Operands = "",
    .Summary = "Enter, find, browse, update, delete and list the records of the hardware\n"
               "inventory (qel.DAT and its three indexes) of the data set in the current\n"
               "directory, on an 80x25 text screen. The data set needs a QEL.CFG.\n",
};

}  // namespace

int main(int argc, char** argv) {
  if (auto exit = cli::StartProgram(argc, argv, kProgram)) return *exit;
  platform::StartTerminal();
  return hardware_db::RunHardwareDb();
}
