#include "printout/PrinterOutput.h"

#include <string>

#include "platform/Console.h"

namespace printout {
namespace {

// Large enough that a page of a full-record report or many listing lines go
// out in one write; small enough to stay the same size whatever the data.
constexpr std::size_t kQueueLimit = 32 * 1024;

std::string& Queue() {
  static std::string queue;
  return queue;
}

}  // namespace

void SendToPrinter(std::string_view bytes) {
  std::string& queue = Queue();
  queue.append(bytes);
  if (queue.size() >= kQueueLimit) FlushPrinter();
}

void FlushPrinter() {
  std::string& queue = Queue();
  if (queue.empty()) return;
  std::string pending;
  pending.swap(queue);
  queue.reserve(kQueueLimit + 1024);
  int code = platform::PrinterWrite(pending);
  if (code != 0) platform::InputOutputError(code, "writing to the printer LPT1");
}

void DiscardPrinterQueue() { Queue().clear(); }

void FlushPrinterQuietly() {
  std::string& queue = Queue();
  if (queue.empty()) return;
  std::string pending;
  pending.swap(queue);
  platform::PrinterWrite(pending);
}

}  // namespace printout
