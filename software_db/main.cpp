#include "platform/terminal/Terminal.h"
#include "software_db/SoftwareDb.h"

int main() {
  platform::StartTerminal();
  return software::RunSoftwareDb();
}
