// One report run without printout's screens, for callers other than its menu
// (qel serve's PDF download): the printer receives what it receives when a
// user starts printout, picks the report with this selection and ends the
// program (the printer type's start sequence, the report, the reset
// sequence), handed to `printer` in pieces as printout hands them over.
//
// Call in the data set's directory with the kit started; the databases are
// opened read-only for the run and closed after it. Installs a backend of its
// own (no screen, no keys) for the run and leaves it installed; printout's
// program state is reset. A keyed-file error reaches the kit's presenter.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "records/DatabaseLayout.h"
#include "reports/ReportSelection.h"

namespace reports {

void RunReportTo(int report, const ReportSelection& selection,
                 const std::function<void(std::string_view)>& printer);

// The same for one record of `db` (RecordSize bytes): its page as the
// full-record report of its database prints it, numbered 1.
void RunRecordPageTo(const records::DatabaseLayout& db, const std::uint8_t* record,
                     const std::function<void(std::string_view)>& printer);

}  // namespace reports
