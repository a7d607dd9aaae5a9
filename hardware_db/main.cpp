#include "hardware_db/HardwareDb.h"
#include "platform/terminal/Terminal.h"

int main() {
  platform::StartTerminal();
  return hardware::RunHardwareDb();
}
