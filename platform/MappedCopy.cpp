#include "platform/MappedCopy.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// The copy in progress on this thread, or null. Volatile: the compiler
// knows memcpy touches nothing else, and would drop the stores around it.
thread_local sigjmp_buf* volatile guard = nullptr;
struct sigaction previous {};

void OnSigbus(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* active = guard) {
    guard = nullptr;
    siglongjmp(*active, 1);
  }
  // Not ours: the action there was before takes it. Returning re-runs the
  // faulting access, which then meets that action.
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
    previous.sa_handler(signal);
    return;
  }
  sigaction(SIGBUS, &previous, nullptr);
}

void InstallOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnSigbus;
    // SA_NODEFER: the jump out of the handler leaves SIGBUS unblocked for
    // the next copy (sigsetjmp(…, 0) does not save the signal mask).
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous);
  });
}

// A guarded copy's start, after its sigsetjmp (which must be in the copying
// function's own frame), and its end.
inline void Enter(sigjmp_buf& here) {
  guard = &here;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}
inline void Leave() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guard = nullptr;
}

}  // namespace

bool GuardedCopy(void* to, const void* from, std::size_t n) {
  InstallOnce();
  sigjmp_buf here;
  if (sigsetjmp(here, 0) != 0) return false;  // guard was cleared by the handler
  Enter(here);
  std::memcpy(to, from, n);
  Leave();
  return true;
}

bool GuardedCopyInOrder(void* firstTo, const void* firstFrom, std::size_t firstN, void* thenTo,
                        const void* thenFrom, std::size_t thenN) {
  InstallOnce();
  sigjmp_buf here;
  if (sigsetjmp(here, 0) != 0) return false;
  Enter(here);
  std::memcpy(firstTo, firstFrom, firstN);
  // A program killed between the two finds the first copy made and the
  // second not: the fence keeps the compiler from moving stores across.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(thenTo, thenFrom, thenN);
  Leave();
  return true;
}

}  // namespace platform
