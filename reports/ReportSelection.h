// Which records each of the eight reports prints: the one rule printout's
// passes apply and that anything else showing a report (qel serve) asks, so
// that both show the same records. Every report reads the data file in slot
// order, deleted slots skipped.
#pragma once

#include <string>
#include <string_view>

#include "records/HardwareRecord.h"
#include "records/SoftwareRecord.h"

namespace reports {

// What a report does with one record in use: leaves it out, counts it (the
// listings' page rule), or counts and prints it.
enum class Listed { kLeftOut, kCounted, kPrinted };

// What a report is asked for: the department or division name of reports 2,
// 3, 6 and 7 (as the selection screen keeps it: cut to 15 characters, a..z
// upper-cased; see SelectionName), the category 1..8 of report 8.
struct ReportSelection {
  std::string Name;
  int Category = 0;
};

// The name a typed selection stands for.
std::string SelectionName(std::string_view typed);

// Reports 1 to 4 over a hardware record, 5 to 8 over a software record. A
// compared field is compared upper-cased; the record itself is left as read.
Listed HardwareReportSelects(int report, const records::HardwareRecord& record,
                             const ReportSelection& selection);
Listed SoftwareReportSelects(int report, const records::SoftwareRecord& record,
                             const ReportSelection& selection);

}  // namespace reports
