// printout: the eight reports over the hardware and software inventories.
#include "platform/Console.h"
#include "platform/terminal/Terminal.h"
#include "printout/Printout.h"

int main() {
  platform::StartTerminal();
  platform::Halt(RunPrintout());
}
