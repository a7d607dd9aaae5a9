/*
 * Settles the command line first: when that alone ends the run, as for help or a bad line, main
 * returns before the terminal is started. Otherwise the terminal comes up before the program that
 * draws on it.
 */
#include "cli/CommandLine.h"
#include "platform/terminal/Terminal.h"
#include "software_db/SoftwareDb.h"

namespace {

const cli::Program kProgram{
    .Name = "software_db",
    .Operands = "",
    .Summary = "Enter, find, browse, update, delete and list the records of the software\n"
               "inventory (qelS.DAT and its three indexes) of the data set in the current\n"
               "directory, on an 80x25 text screen. The data set needs a QEL.CFG.\n",
};

}  // namespace

int main(int argc, char** argv) {
  if (auto exit = cli::StartProgram(argc, argv, kProgram)) return *exit;
  platform::StartTerminal();
  return software_db::RunSoftwareDb();
}
