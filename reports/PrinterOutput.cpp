#include "reports/PrinterOutput.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/Console.h"
#include "reports/Progress.h"

namespace reports {
namespace {

// The queue keeps its storage from one write to the next: once it is as
// large as the longest piece asked for, nothing more is allocated. Bytes
// [begin, size) are queued; `sent` counts the bytes handed to the printer.
struct Queue {
  std::unique_ptr<char[]> bytes;
  std::size_t begin = 0;
  std::size_t size = 0;
  std::size_t capacity = 0;
  std::uint64_t sent = 0;
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

// Room for a whole piece and a page or header block behind it; a larger
// request gets what it asks for.
constexpr std::size_t kQueueCapacity = kPrinterPieceBytes + 64 * 1024;

// Moves what is queued to the front of the storage, then makes room there
// for `more` bytes after it.
void MakeRoom(Queue& queue, std::size_t more) {
  const std::size_t queued = queue.size - queue.begin;
  if (queue.begin > 0 && queue.size + more > queue.capacity) {
    std::memmove(queue.bytes.get(), queue.bytes.get() + queue.begin, queued);
    queue.begin = 0;
    queue.size = queued;
  }
  if (queue.size + more <= queue.capacity) return;
  std::size_t capacity = std::max(queue.size + more, kQueueCapacity);
  std::unique_ptr<char[]> bytes(new char[capacity]);
  if (queue.size > 0) std::memcpy(bytes.get(), queue.bytes.get(), queue.size);
  queue.bytes = std::move(bytes);
  queue.capacity = capacity;
}

// Hands the first `count` queued bytes to the printer, taking them off the
// queue first, so that the halt path of a failure report does not send the
// same bytes again. When the printer fails, what is queued behind them goes
// too: sent later, it would follow a gap.
int WriteQueued(std::size_t count) {
  // The printer may keep the program waiting: the screen shows the slot
  // being read meanwhile.
  ShowProgressCount();
  Queue& queue = TheQueue();
  std::string_view pending(queue.bytes.get() + queue.begin, count);
  queue.begin += count;
  if (queue.begin == queue.size) queue.begin = queue.size = 0;
  queue.sent += count;
  const int code = platform::PrinterWrite(pending);
  if (code != 0) queue.begin = queue.size = 0;
  return code;
}

int WriteQueue() {
  const Queue& queue = TheQueue();
  return WriteQueued(queue.size - queue.begin);
}

[[noreturn]] void PrinterFailed(int code) {
  platform::InputOutputError(code, platform::PrinterFailureCause(code));
}

// The bytes still to queue before the printed output reaches the next
// multiple of kPrinterPieceBytes.
std::size_t ToNextPiece(const Queue& queue) {
  return kPrinterPieceBytes - static_cast<std::size_t>(queue.sent % kPrinterPieceBytes);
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

// A full queue goes out in pieces that end where the printed output reaches
// a multiple of kPrinterPieceBytes, the rest staying queued: a printer file
// written from its start then gets whole, aligned pieces, which cost the
// kernel a fifth less than pieces that straddle its units.
void PrinterCommit(const char* end) {
  Queue& queue = TheQueue();
  queue.size = static_cast<std::size_t>(end - queue.bytes.get());
  const std::size_t queued = queue.size - queue.begin;
  const std::size_t first = ToNextPiece(queue);
  if (queued < first) return;
  const std::size_t whole = first + (queued - first) / kPrinterPieceBytes * kPrinterPieceBytes;
  if (int code = WriteQueued(whole); code != 0) PrinterFailed(code);
}

void FlushPrinter() {
  const Queue& queue = TheQueue();
  if (queue.size == queue.begin) return;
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

void DiscardPrinterQueue() {
  Queue& queue = TheQueue();
  queue.begin = queue.size = 0;
  queue.sent = 0;
}

void FlushPrinterQuietly() {
  const Queue& queue = TheQueue();
  if (queue.size == queue.begin) return;
  WriteQueue();
}

}  // namespace reports
