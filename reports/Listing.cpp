/*
 * Builds the header text once and resends it within one printer job: Begin, Count for each counted
 * record, then End.
 */
#include "reports/Listing.h"

#include <utility>

#include "reports/Columns.h"

namespace reports {

std::string HeaderText(const HeaderBlock& block, std::string_view name) {
  std::string text;
  text.append(block.Before).append(name).append(block.After);
  AppendLineEnds(text, block.EmptyLineAfterTitle ? 2 : 1);
  AppendLine(text, block.ColumnTitles);
  // RuleLength must not be negative, as the cast would make it huge.
  text.append(static_cast<std::size_t>(block.RuleLength), '-');
  AppendLineEnds(text, 2);
  return text;
}

ListingPages::ListingPages(std::string headerBlock) : header_(std::move(headerBlock)) {}

void ListingPages::Begin() {
  BeginPrintJob();
  SendToPrinter(header_);
  counter_ = 0;
}

void ListingPages::Count() {
  ++counter_;
  // The 59th record brings the header at once, even if no record follows.
  if (counter_ == kRecordsPerHeader) {
    SendToPrinter(header_);
    counter_ = 0;
  }
}

void ListingPages::End() {
  SendToPrinter(std::string_view(&kFormFeed, 1));
  EndPrintJob();
}

}  // namespace reports
