// Reports 2, 3, 6 and 7: a listing of the records whose department or
// division, upper-cased, equals the name typed on the selection screen,
// asked for again after each listing until "QUIT".
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "reports/Columns.h"
#include "reports/LineTable.h"
#include "reports/Listing.h"
#include "reports/Progress.h"
#include "reports/Screens.h"
#include "records/LengthString.h"

namespace reports {

template <typename Record>
struct SelectionListing {
  SelectionScreen Screen;
  int Report;  // 2, 3, 6 or 7: its progress texts
  HeaderBlock Header;
  records::LengthString<15> Record::*Compared;  // DEPT or DIVISION
  char Mark;                                    // 'H' or 'S': only "H "/"h " or "S "/"s " print
  LineTable<Record> Detail;
};

// Every record in use counts; it prints when its compared field, upper-cased,
// is the selection and its mark the listing's. Every field prints as stored.
template <typename Record>
Listed SelectedBy(const SelectionListing<Record>& listing, const Record& record,
                  std::string_view selection) {
  bool prints = UpperCasedIs(record.*listing.Compared, selection) &&
                MarkIs(record.RecordMark, listing.Mark);
  return prints ? Listed::kPrinted : Listed::kCounted;
}

// One listing of the records of `selection`.
template <typename Record>
void PrintSelected(Database& database, const SelectionListing<Record>& listing,
                   const std::string& selection) {
  ListingPages pages(HeaderText(listing.Header, selection));
  pages.Begin();
  const ProgressTexts& progress = ReportProgress(listing.Report);
  ShowProgress(progress);
  ListRecords(database, progress, pages, listing.Detail,
              [&](const Record& record) { return SelectedBy(listing, record, selection); });
}

// Asks for a name and lists its records, again until "QUIT".
template <typename Record>
void PrintBySelection(Database& database, const SelectionListing<Record>& listing) {
  for (;;) {
    std::string selection = AskSelection(listing.Screen);
    if (selection == "QUIT") return;
    PrintSelected(database, listing, selection);
  }
}

}  // namespace reports
