// Reports 5 to 8, over the software data file: the one-page printout of every
// software record, the listings by department and by division (each asks for
// names until "QUIT"), and the category menu with its listing by category.
#pragma once

#include <string_view>

#include "reports/ProgramState.h"
#include "reports/ReportSelection.h"

namespace reports {

void PrintAllSoftware(Database& software);
void PrintSoftwareByDepartment(Database& software);
void PrintSoftwareByDivision(Database& software);
// The category menu: runs the category listing for keys 1 to 8, ends on 9.
void RunCategoryMenu(Database& software);
// The listing of category 1..8; CategoryName is set by the caller.
void PrintSoftwareByCategory(Database& software, int category);

// One record's page of report 5, numbered 1 (qel serve's record PDF).
void PrintSoftwarePage(const records::SoftwareRecord& record);

// Report 5..8 without its selection screen or category menu.
void PrintSoftwareReport(Database& software, int report, const ReportSelection& selection);

// The number a CategoryCode stands for: leading blanks skipped, an optional
// sign, then decimal digits to the end; anything else (empty included) is 0.
int CategoryNumber(std::string_view code);

}  // namespace reports
