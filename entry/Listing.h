// Main-menu List: a one-line summary of every record, to the screen (inside
// ListingWindow) or to the printer, in the order of an index or of the slots.
#pragma once

#include <string>

#include "entry/EntryConfig.h"
#include "entry/Record.h"

namespace entry {

void ListRecords();

// The record's listing line for the given columns, without a line end: each
// field in full, then blanks up to the column's width, at least one.
std::string ListingLine(const RecordBuffer& record, const std::vector<ListColumn>& columns);

}  // namespace entry
