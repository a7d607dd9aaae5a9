// The printer "LPT1" as the reports see it. Bytes are collected and handed to
// the platform's printer in large pieces, in the order sent; the pieces go
// out at least whenever the program is about to wait for a key, when a report
// ends and when the program ends (also through a fatal error), so nothing
// printed before a failure is lost. A failing write ends the program with the
// input/output error report.
#pragma once

#include <cstddef>
#include <string_view>

namespace reports {

// The queue is handed over in pieces of this much, each ending where the
// printed output reaches a multiple of it: few writes per report, and the
// queue stays the same size whatever the data. A file written in aligned
// pieces of 256 KiB costs the kernel less than in cat's 128 KiB (it caches
// the file in larger units); pieces of 1 MiB made some runs several times
// slower instead (the kernel's copy into the file, in those larger units).
constexpr std::size_t kPrinterPieceBytes = 256 * 1024;

// Queues bytes for the printer, unchanged (control bytes included).
void SendToPrinter(std::string_view bytes);

// Room for up to `bytes` more bytes at the end of the queue, to format text
// straight into. PrinterCommit(end) then queues what was written up to `end`
// (and hands a full queue to the printer); nothing else may come between.
char* PrinterSpace(std::size_t bytes);
void PrinterCommit(const char* end);

// Hands everything queued to the printer; a failure ends the program through
// platform::InputOutputError.
void FlushPrinter();

// One listing or full-record report is one printer job (Console.h):
// BeginPrintJob before its first byte, EndPrintJob after its last. Bytes sent
// outside a job go with the next one. A failure to finish the job ends the
// program as a failed write does.
void BeginPrintJob();
void EndPrintJob();

// Drops anything queued without printing it (a fresh start for a new run).
void DiscardPrinterQueue();

// Hands what is queued to the printer, ignoring a failure: for the halt path,
// where the program is already ending for another reason.
void FlushPrinterQuietly();

}  // namespace reports
