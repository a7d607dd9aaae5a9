/*
 * Removes registered paths when SIGINT, SIGTERM or SIGHUP ends the process. RemoveOnTermination
 * and Forget fill and free slots of a fixed table from normal code; OnTermination walks that table
 * inside the handler, after calling the registered action. Both sides share the table and the
 * action pointers, so normal code changes them only under SignalsHeld. The table has no effect
 * until InstallCleanupHandlers has run.
 */
#include "platform/TerminationCleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace platform::termination {

namespace {

// Fixed storage: the handler may run at any moment, so it reads nothing
// that an allocation could be moving.
struct Entry {
  volatile sig_atomic_t InUse = 0;
  char Path[PATH_MAX] = {};
};
Entry entries[kMaxPaths];
volatile sig_atomic_t installed = 0;
// Set and cleared with the signals held, so the handler never sees half of it.
void (*action)(void*) = nullptr;
void* actionArgument = nullptr;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};


// The files of a directory, then the directory: getdents64 and unlinkat,
// as readdir may allocate.
void RemoveDirectoryNow(const char* path) {
  // With O_NOFOLLOW a link at this path fails to open, so the files of the directory it points to
  // stay.
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[4096];
  for (;;) {
    const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      const char* name = entry->d_name;
      // Without AT_REMOVEDIR a subdirectory is not removed, and the rmdir below then fails and
      // leaves the directory.
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) unlinkat(fd, name, 0);
      at += entry->d_reclen;
    }
  }
  close(fd);
  rmdir(path);
}

void OnTermination(int signo) {
  if (action != nullptr) action(actionArgument);
  for (Entry& entry : entries) {
    if (!entry.InUse) continue;
    struct stat st;
    if (lstat(entry.Path, &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      RemoveDirectoryNow(entry.Path);
    } else {
      unlink(entry.Path);
    }
  }
  // The signal is blocked while its handler runs, so the raised one arrives on return, when the
  // default action ends the process with the right status.
  signal(signo, SIG_DFL);
  raise(signo);
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) == nullptr ? path : std::string(cwd) + "/" + path;
}

}  // namespace

static_assert(sizeof(sigset_t) <= sizeof(unsigned long long[16]));

// The former mask is saved rather than the signals simply unblocked at the end: an inner scope, as
// in Forget, leaves them held for an outer one.
SignalsHeld::SignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int signo : kSignals) sigaddset(&set, signo);
  sigprocmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(old_));
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(old_), nullptr); }

void InstallCleanupHandlers() {
  if (installed) return;
  installed = 1;
  for (int signo : kSignals) {
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    sigaction(signo, &action, nullptr);
  }
}

int RemoveOnTermination(const std::string& path) {
  const std::string full = Absolute(path);
  // PATH_MAX counts the closing zero, so a path of exactly that length does not fit.
  if (full.size() >= PATH_MAX) return -1;
  SignalsHeld held;  // the handler never sees half an entry
  for (int i = 0; i < kMaxPaths; ++i) {
    if (entries[i].InUse) continue;
    std::memcpy(entries[i].Path, full.c_str(), full.size() + 1);
    entries[i].InUse = 1;
    return i;
  }
  return -1;
}

void Forget(int handle) {
  if (handle < 0 || handle >= kMaxPaths) return;
  SignalsHeld held;
  // The path text stays; clearing the flag alone frees the slot.
  entries[handle].InUse = 0;
}

void SetTerminationAction(void (*newAction)(void*), void* argument) {
  SignalsHeld held;
  action = newAction;
  actionArgument = argument;
}

}  // namespace platform::termination
