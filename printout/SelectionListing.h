// Reports 2, 3, 6 and 7: a listing of the records whose department or
// division, upper-cased in the report's buffer, equals the name typed on the
// selection screen, asked for again after each listing until "QUIT".
#pragma once

#include <span>
#include <string>

#include "printout/Columns.h"
#include "printout/LineTable.h"
#include "printout/Listing.h"
#include "printout/Progress.h"
#include "printout/Screens.h"
#include "records/LengthString.h"

namespace printout {

template <typename Record>
struct SelectionListing {
  SelectionScreen Screen;
  int Report;  // 2, 3, 6 or 7: its progress texts
  HeaderBlock Header;
  records::LengthString<15> Record::*Compared;  // DEPT or DIVISION
  char Mark;                                    // 'H' or 'S': only "H "/"h " or "S "/"s " print
  PreparedLines<Record> Detail;
};

// Every record in use counts, printed or not. Only the compared field is
// upper-cased: any other field prints as stored.
template <typename Record>
void PrintBySelection(Database& database, const SelectionListing<Record>& listing) {
  for (;;) {
    std::string selection = AskSelection(listing.Screen);
    if (selection == "QUIT") return;
    ListingPages pages(HeaderText(listing.Header, selection));
    pages.Begin();
    const ProgressTexts& progress = ReportProgress(listing.Report);
    ShowProgress(progress);
    ListRecords(database, progress, pages, listing.Detail, [&](Record& record) {
      records::LengthString<15>& field = record.*listing.Compared;
      UpperCaseField(field);
      bool prints = FieldText(field) == selection && MarkIs(record.RecordMark, listing.Mark);
      return prints ? Listed::kPrinted : Listed::kCounted;
    });
  }
}

}  // namespace printout
