// Loaded into a real program (LD_PRELOAD) by tests: from the moment the
// program receives SIGUSR1, memory is full. Every allocation then fails,
// except out of the large blocks the program has freed since (those the C
// library gives back to the system), as under an address-space limit
// reached exactly at that moment with nothing to spare. The programs keep
// their memory flat (a limit set from outside is never reached by a
// listing or a report), so this is how a test makes one run short at the
// moment of its choosing. Allocations go to the C library's own functions.
#include <malloc.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

// glibc's threshold for a block of its own mapping, unmapped when freed.
constexpr std::size_t kGivenBack = 128 * 1024;

std::atomic<bool> full{false};
std::atomic<std::size_t> freed{0};

void OnFull(int) { full = true; }

__attribute__((constructor)) void Install() {
  struct sigaction action {};
  action.sa_handler = OnFull;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
}

// Takes `bytes` out of what was freed since memory became full; false
// when there is not that much.
bool Take(std::size_t bytes) {
  std::size_t left = freed.load();
  while (left >= bytes) {
    if (freed.compare_exchange_weak(left, left - bytes)) return true;
  }
  return false;
}

void* Refuse() {
  errno = ENOMEM;
  return nullptr;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (full && !Take(size)) return Refuse();
  return __libc_malloc(size);
}

void free(void* block) {
  if (block != nullptr && full) {
    const std::size_t size = malloc_usable_size(block);
    if (size >= kGivenBack) freed += size;
  }
  __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) {
  if (full && (size != 0 && count > static_cast<std::size_t>(-1) / size)) return Refuse();
  if (full && !Take(count * size)) return Refuse();
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
  if (full) {
    const std::size_t had = block != nullptr ? malloc_usable_size(block) : 0;
    if (size > had && !Take(size - had)) return Refuse();
  }
  return __libc_realloc(block, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  if (full && !Take(size)) return Refuse();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}

}  // extern "C"
