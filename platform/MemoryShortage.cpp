#include "platform/MemoryShortage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Console.h"

namespace platform {
namespace {

// Enough for the report: its lines, the window, the write-back of the open
// files and the program's end need a few kilobytes.
constexpr std::size_t kReserveBytes = 1 << 20;

void (*shortageEnd)() = nullptr;
char* reserve = nullptr;
// Per thread: a shortage is answered where the thread that ran short
// asked to answer it (a reader's page stack), not where another did.
thread_local int answeredHere = 0;
// Per program: the first shortage on any thread takes the way out.
std::atomic<int> shortages = 0;

void OnShortage() {
  if (answeredHere > 0) throw std::bad_alloc();
  // Each way out is taken once: a shortage inside the way out takes the
  // next, so the handler never calls itself into a loop.
  switch (++shortages) {
    case 1:
      std::free(reserve);
      reserve = nullptr;
      shortageEnd();
      [[fallthrough]];  // an end that returned: go on as if it had run short
    case 2:
      Halt(0);
    default:
      std::abort();
  }
}

}  // namespace

void EndOnMemoryShortage(void (*end)()) {
  shortageEnd = end;
  if (reserve == nullptr) {
    // Written to, so that the pages are really the program's to give back.
    reserve = static_cast<char*>(std::malloc(kReserveBytes));
    if (reserve != nullptr) std::memset(reserve, 0, kReserveBytes);
  }
  shortages = 0;
  std::set_new_handler(OnShortage);
}

ShortageAnsweredHere::ShortageAnsweredHere() { ++answeredHere; }
ShortageAnsweredHere::~ShortageAnsweredHere() { --answeredHere; }

}  // namespace platform
