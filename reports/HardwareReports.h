// Reports 1 to 4, over the hardware data file: the one-page printout of every
// record, the listings by department and by division (each asks for names
// until "QUIT") and the listing of dedicated systems.
#pragma once

#include "reports/ProgramState.h"
#include "reports/ReportSelection.h"

namespace reports {

void PrintAllHardware(Database& hardware);
void PrintHardwareByDepartment(Database& hardware);
void PrintHardwareByDivision(Database& hardware);
void PrintDedicatedSystems(Database& hardware);

// One record's page of report 1, numbered 1 (qel serve's record PDF).
void PrintHardwarePage(const records::HardwareRecord& record);

// Report 1..4 without its selection screen: the listing of `selection`.
void PrintHardwareReport(Database& hardware, int report, const ReportSelection& selection);

}  // namespace reports
