// printout: the eight reports over the hardware and software inventories.
#include "cli/CommandLine.h"
#include "platform/Console.h"
#include "platform/terminal/Terminal.h"
#include "reports/Printout.h"

namespace {

const cli::Program kProgram{
    .Name = "printout",
    .Operands = "",
    .Summary = "Print the eight reports over the hardware and software inventories of the\n"
               "data set in the current directory to its printer LPT1. Only reads the\n"
               "databases. The data set needs a QEL.CFG.\n",
};

}  // namespace

// When StartProgram returns a value, that is the exit code and the terminal is never started.
// Otherwise the reports run after StartTerminal, and their result goes to Halt.
int main(int argc, char** argv) {
  if (auto exit = cli::StartProgram(argc, argv, kProgram)) return *exit;
  platform::StartTerminal();
  platform::Halt(reports::RunPrintout());
}
