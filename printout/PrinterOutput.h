// The printer "LPT1" as the reports see it. Bytes are collected and handed to
// the platform's printer in large pieces, in the order sent; the pieces go
// out at least whenever the program is about to wait for a key, when a report
// ends and when the program ends (also through a fatal error), so nothing
// printed before a failure is lost. A failing write ends the program with the
// input/output error report.
#pragma once

#include <string>
#include <string_view>

namespace printout {

// Queues bytes for the printer, unchanged (control bytes included).
void SendToPrinter(std::string_view bytes);

// The queue itself, for formatting text straight into it. Only append to it,
// and call PrinterQueueGrown afterwards so that a full queue goes out.
std::string& PrinterQueue();
void PrinterQueueGrown();

// Hands everything queued to the printer; a failure ends the program through
// platform::InputOutputError.
void FlushPrinter();

// Drops anything queued without printing it (a fresh start for a new run).
void DiscardPrinterQueue();

// Hands what is queued to the printer, ignoring a failure: for the halt path,
// where the program is already ending for another reason.
void FlushPrinterQuietly();

}  // namespace printout
