#include "tools/ScratchDirectory.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/TerminationCleanup.h"
#include "repair/LeftBehind.h"

namespace tools {

namespace {

std::string ScratchBase() {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr && access(cwd, W_OK | X_OK) == 0) return cwd;
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

}  // namespace

ScratchDirectory::~ScratchDirectory() { Remove(); }

void ScratchDirectory::Remove() {
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  platform::termination::Forget(cleanup_);
  cleanup_ = -1;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_.clear();
}

bool ScratchDirectory::Make(std::string& error) {
  // A command killed in the instant between making the directory and
  // locking it leaves it unlocked under its first name, which the next
  // command's sweep (repair/LeftBehind.h) removes; a sweep that runs in
  // that instant beside this command takes it away too, and the making is
  // then tried again.
  for (int attempt = 0;; ++attempt) {
    if (TryMake(error)) return true;
    if (errno != ENOENT || attempt == 2) return false;
  }
}

bool ScratchDirectory::TryMake(std::string& error) {
  Remove();
  const std::string base = ScratchBase();
  // Made under a name no later command looks for, and locked, before it
  // takes the name that such a command removes when it is not locked.
  std::string making = base + "/" + repair::kScratchMakingPrefix + "XXXXXX";
  {
    platform::termination::SignalsHeld held;  // made and registered as one step
    if (mkdtemp(making.data()) == nullptr) {
      error = "cannot make a scratch directory in " + base + ": " + std::strerror(errno);
      return false;
    }
    cleanup_ = platform::termination::RemoveOnTermination(making);
  }
  fd_ = open(making.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string named = base + "/" + repair::kScratchPrefix + making.substr(making.size() - 6);
  const int cleanupNamed = platform::termination::RemoveOnTermination(named);
  if (fd_ < 0 || flock(fd_, LOCK_EX) != 0 || rename(making.c_str(), named.c_str()) != 0) {
    const int cause = errno;
    error = "cannot make a scratch directory in " + base + ": " + std::strerror(cause);
    platform::termination::Forget(cleanupNamed);
    path_ = making;
    Remove();
    errno = cause;
    return false;
  }
  platform::termination::Forget(cleanup_);
  cleanup_ = cleanupNamed;
  path_ = named;
  return true;
}

}  // namespace tools
