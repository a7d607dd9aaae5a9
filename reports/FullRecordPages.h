// Reports 1 and 5: one page per record printed. The page is the report's
// line table, then the page number line (PageNumber after adding 1 to it) and
// a form feed with no line end after it.
#pragma once

#include <span>

#include "reports/Columns.h"
#include "reports/LineTable.h"
#include "reports/PrinterOutput.h"
#include "reports/ProgramState.h"
#include "reports/Progress.h"
#include "reports/RecordPass.h"

namespace reports {

constexpr std::string_view kPageNumberLabel = "                                  PAGE ";

// Puts one record's page, numbered `pageNumber`, to the printer.
template <typename Record>
void PutRecordPage(const LineTable<Record>& page, const Record& record, const DecimalCount& pageNumber) {
  // The table, the label, the number, its line end and the form feed.
  const std::size_t pageBytes = page.MaxBytes + kPageNumberLabel.size() + 11 + 2 + 1;
  char* out = PutLines(PrinterSpace(pageBytes), page, record);
  out = PutText(out, kPageNumberLabel);
  out = pageNumber.Put(out);
  out = PutLineEnds(out);
  *out++ = kFormFeed;
  PrinterCommit(out);
}

// The pass of a full-record report: `prints` picks the records in use that
// get a page. The pages are one printer job (with the reset sequence sent
// just before); everything printed has gone to the printer when it returns.
template <typename Record, typename Prints>
void PrintPages(Database& database, const ProgressTexts& progress,
                const LineTable<Record>& page, Prints prints) {
  ProgramState& state = State();
  BeginPrintJob();
  DecimalCount pageNumber(state.PageNumber);
  RecordPass<Record>(database, progress, [&](const Record& record) {
    if (!prints(record)) return;
    ++state.PageNumber;
    pageNumber.Next();
    PutRecordPage(page, record, pageNumber);
  });
  EndPrintJob();
}

// One record's page alone, as the full-record report prints it, numbered 1,
// as a printer job of its own after the reset sequence.
template <typename Record>
void PrintOneRecordPage(const LineTable<Record>& page, const Record& record) {
  SendToPrinter(State().ResetSequence);
  BeginPrintJob();
  PutRecordPage(page, record, DecimalCount(1));
  EndPrintJob();
}

}  // namespace reports
