#include "reports/PrinterOutput.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/Console.h"

namespace printout {
namespace {

// The queue keeps its storage from one write to the next: once it is as
// large as the longest piece asked for, nothing more is allocated.
struct Queue {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

// Room for a whole piece and a page or header block behind it; a larger
// request gets what it asks for.
constexpr std::size_t kQueueCapacity = kPrinterPieceBytes + 64 * 1024;

void MakeRoom(Queue& queue, std::size_t more) {
  if (queue.size + more <= queue.capacity) return;
  std::size_t capacity = std::max(queue.size + more, kQueueCapacity);
  std::unique_ptr<char[]> bytes(new char[capacity]);
  if (queue.size > 0) std::memcpy(bytes.get(), queue.bytes.get(), queue.size);
  queue.bytes = std::move(bytes);
  queue.capacity = capacity;
}

// Hands the queue to the printer and empties it first, so that the halt path
// of a failure report does not send the same bytes again.
int WriteQueue() {
  Queue& queue = TheQueue();
  std::string_view pending(queue.bytes.get(), queue.size);
  queue.size = 0;
  return platform::PrinterWrite(pending);
}

}  // namespace

void SendToPrinter(std::string_view bytes) {
  char* out = PrinterSpace(bytes.size());
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  PrinterCommit(out + bytes.size());
}

char* PrinterSpace(std::size_t bytes) {
  Queue& queue = TheQueue();
  MakeRoom(queue, bytes);
  return queue.bytes.get() + queue.size;
}

void PrinterCommit(const char* end) {
  Queue& queue = TheQueue();
  queue.size = static_cast<std::size_t>(end - queue.bytes.get());
  if (queue.size >= kPrinterPieceBytes) FlushPrinter();
}

[[noreturn]] void PrinterFailed(int code) {
  platform::InputOutputError(code, platform::PrinterFailureCause(code));
}

void FlushPrinter() {
  if (TheQueue().size == 0) return;
  int code = WriteQueue();
  if (code != 0) PrinterFailed(code);
}

void BeginPrintJob() {
  FlushPrinter();
  platform::PrinterBeginJob();
}

void EndPrintJob() {
  FlushPrinter();
  if (int code = platform::PrinterEndJob(); code != 0) PrinterFailed(code);
}

void DiscardPrinterQueue() { TheQueue().size = 0; }

void FlushPrinterQuietly() {
  if (TheQueue().size == 0) return;
  WriteQueue();
}

}  // namespace printout
