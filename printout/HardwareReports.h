// Reports 1 to 4, over the hardware data file: the one-page printout of every
// record, the listings by department and by division (each asks for names
// until "QUIT") and the listing of dedicated systems.
#pragma once

#include "printout/ProgramState.h"

namespace printout {

void PrintAllHardware(Database& hardware);
void PrintHardwareByDepartment(Database& hardware);
void PrintHardwareByDivision(Database& hardware);
void PrintDedicatedSystems(Database& hardware);

}  // namespace printout
