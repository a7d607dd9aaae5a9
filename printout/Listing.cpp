/*
 * Wraps a listing pass: Begin before it, Count once per record to be counted, End after it to
 * flush the queue.
 */
#include "printout/Listing.h"

#include <utility>

#include "printout/Columns.h"
#include "printout/PrinterOutput.h"

namespace printout {

ListingPages::ListingPages(std::string headerBlock) : header_(std::move(headerBlock)) {}

void ListingPages::Begin() {
  SendToPrinter(header_);
  counter_ = 0;
}

void ListingPages::Count() {
  ++counter_;
  // Exactly 59 counted records leave a header block with no line under it.
  if (counter_ == kRecordsPerHeader) {
    SendToPrinter(header_);
    counter_ = 0;
  }
}

void ListingPages::End() {
  SendToPrinter(std::string(1, kFormFeed));
  FlushPrinter();
}

}  // namespace printout
