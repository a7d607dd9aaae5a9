#include "printout/PrinterOutput.h"

#include "platform/Console.h"

namespace printout {
namespace {

// Large enough that a page of a full-record report or many listing lines go
// out in one write; small enough to stay the same size whatever the data.
constexpr std::size_t kQueueLimit = 32 * 1024;

// The queue keeps its storage between writes: after the first page nothing is
// allocated for printing.
std::string& Queue() {
  static std::string queue;
  return queue;
}

}  // namespace

void SendToPrinter(std::string_view bytes) {
  Queue().append(bytes);
  PrinterQueueGrown();
}

std::string& PrinterQueue() { return Queue(); }

void PrinterQueueGrown() {
  if (Queue().size() >= kQueueLimit) FlushPrinter();
}

void FlushPrinter() {
  std::string& queue = Queue();
  if (queue.empty()) return;
  int code = platform::PrinterWrite(queue);
  // Emptied before the error report, whose halt path flushes again: the
  // bytes that failed are not sent a second time.
  queue.clear();
  if (code != 0) platform::InputOutputError(code, "writing to the printer LPT1");
}

void DiscardPrinterQueue() { Queue().clear(); }

void FlushPrinterQuietly() {
  std::string& queue = Queue();
  if (queue.empty()) return;
  platform::PrinterWrite(queue);
  queue.clear();
}

}  // namespace printout
