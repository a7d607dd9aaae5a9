// What the six listings share: the header block, the page rule (the header
// block before the pass, again directly below after every 59 counted records,
// no form feed, and one form feed after the pass) and the pass itself, in
// which each record in use is left out, counted, or counted and printed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "reports/LineTable.h"
#include "reports/PrinterOutput.h"
#include "reports/ProgramState.h"
#include "reports/Progress.h"
#include "reports/RecordPass.h"
#include "reports/ReportSelection.h"

namespace reports {

// A header block: the title line (the name selected between two texts), an
// empty line where the listing has one, the column titles, a rule of dashes
// and an empty line.
struct HeaderBlock {
  std::string_view Before;  // the title line up to the name
  std::string_view After;   // the title line after the name
  bool EmptyLineAfterTitle;
  std::string_view ColumnTitles;
  int RuleLength;
};

std::string HeaderText(const HeaderBlock& block, std::string_view name);

constexpr int kRecordsPerHeader = 59;

class ListingPages {
 public:
  explicit ListingPages(std::string headerBlock);

  // Prints the header block and starts counting from 0.
  void Begin();
  // Counts one record; prints the header block again at the 59th.
  void Count();
  // Prints the form feed that ends the listing.
  void End();

 private:
  std::string header_;
  std::int16_t counter_ = 0;
};


// The pass of a listing whose header block has been printed (pages.Begin):
// `classify` sees every record in use; a counted record advances the page
// rule, a printed one also gets its detail line. Ends with the form feed.
template <typename Record, typename Classify>
void ListRecords(Database& database, const ProgressTexts& progress, ListingPages& pages,
                 const LineTable<Record>& detail, Classify classify) {
  RecordPass<Record>(database, progress, [&](const Record& record) {
    Listed listed = classify(record);
    if (listed == Listed::kLeftOut) return;
    if (listed == Listed::kPrinted) {
      PrinterCommit(PutLines(PrinterSpace(detail.MaxBytes), detail, record));
    }
    pages.Count();
  });
  pages.End();
}

}  // namespace reports
