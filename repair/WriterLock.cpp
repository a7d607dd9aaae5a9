#include "repair/WriterLock.h"
#include "repair/InProcessRuns.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Files.h"
#include "platform/TerminationCleanup.h"

namespace repair {

namespace {

bool removeOnTermination = false;

constexpr char kProcessLine[] = "open for writing by process ";
constexpr char kProgramLine[] = "program ";
// The most of a marker read for its holder: its two lines take well under it.
constexpr std::size_t kMarkerReadLimit = 512;

std::string& HolderName() {
  static std::string name = program_invocation_short_name;
  return name;
}

std::string MarkerLines() {
  return kProcessLine + std::to_string(getpid()) + "\n" + kProgramLine + HolderName() + "\n";
}

// Names this process in a marker found left behind, whose lines name the
// writer that died. Only the marker's existence counts for anything else,
// so a failure here changes nothing and is let pass.
void RenameHolder(platform::File& file) {
  const std::string lines = MarkerLines();
  std::size_t written = 0;
  if (file.Truncate(0) == platform::dos::kOk) file.WriteAt(0, lines.data(), lines.size(), &written);
}

// Termination cleanups of the markers this process created, by full path.
std::map<std::string, int>& MarkerCleanups() {
  static std::map<std::string, int> cleanups;
  return cleanups;
}

// Locks held by this process, by the marker's full path.
std::map<std::string, std::unique_ptr<platform::File>>& HeldLocks() {
  static std::map<std::string, std::unique_ptr<platform::File>> held;
  return held;
}

std::string FullPath(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return name;
  return std::string(buffer) + "/" + name;
}

bool NoWriteAccess(int error) { return error == EACCES || error == EROFS || error == EPERM; }

// False when a link, a directory, a pipe or a device has the marker's name:
// a marker left behind is opened for writing only when it is a plain file
// (the file service itself refuses what is not a regular file, but follows
// links to existing files).
bool MarkerIsPlainFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

void DropHeld(const std::string& path) {
  if (auto cleanup = MarkerCleanups().find(path); cleanup != MarkerCleanups().end()) {
    platform::termination::Forget(cleanup->second);
    MarkerCleanups().erase(cleanup);
  }
  auto it = HeldLocks().find(path);
  if (it != HeldLocks().end()) {
    it->second->Close();
    HeldLocks().erase(it);
  }
}

// True when `path` still names the open file `file`.
bool StillNamed(platform::File& file, const std::string& path) {
  platform::FileIdentity opened, named;
  return file.Identity(&opened) == platform::dos::kOk &&
         platform::Files().Identity(path, &named) == platform::dos::kOk && opened == named;
}

}  // namespace

LockResult TakeWriterLock(const std::string& markerName) {
  using platform::dos::kOk;
  platform::FileSystem& files = platform::Files();
  const std::string path = FullPath(markerName);
  DropHeld(path);
  LockResult result;
  // Repairs and the marker's removal need to write the directory, even when
  // a marker left behind could still be opened.
  if (files.DirectoryWritable(path) != kOk) {
    result.Errno = errno;
    result.Outcome = LockOutcome::kReadOnlyDirectory;
    return result;
  }
  for (int attempt = 0; attempt < 10; ++attempt) {
    bool created = true;
    std::unique_ptr<platform::File> file;
    int code = 0;
    {
      platform::termination::SignalsHeld held;  // created and registered as one step
      code = files.Open(path, platform::OpenMode::kCreateNew, &file);
      if (code == kOk && removeOnTermination) {
        MarkerCleanups()[path] = platform::termination::RemoveOnTermination(path);
      }
    }
    if (code == platform::dos::kFileExists) {
      created = false;
      code = MarkerIsPlainFile(path) ? files.Open(path, platform::OpenMode::kReadWrite, &file)
                                     : platform::dos::kNotRegularFile;
    }
    if (code == platform::dos::kNotRegularFile) {
      result.NotRegular = true;
      result.Outcome = LockOutcome::kError;
      return result;
    }
    if (code != kOk) {
      result.Errno = errno;
      result.Outcome = NoWriteAccess(result.Errno) ? LockOutcome::kReadOnlyDirectory : LockOutcome::kError;
      return result;
    }
    code = file->Lock(platform::LockKind::kExclusive);
    if (code != kOk) {
      result.Errno = errno;
      file->Close();
      DropHeld(path);  // the marker is another's now: never removed by our signal
      result.Outcome = code == platform::dos::kLockViolation ? LockOutcome::kHeld : LockOutcome::kError;
      return result;
    }
    // The holder before us may have removed the marker between our open and
    // our lock: then we hold a lock on a file that no longer has the name.
    if (!StillNamed(*file, path)) {
      file->Close();
      DropHeld(path);
      continue;
    }
    if (created) {
      const std::string line = MarkerLines();
      std::size_t written = 0;
      if (file->WriteAt(0, line.data(), line.size(), &written) != kOk || file->Sync() != kOk) {
        result.Errno = errno;
        files.Remove(path);
        file->Close();
        DropHeld(path);
        result.Outcome = LockOutcome::kError;
        return result;
      }
      files.SyncDirectoryOf(path);
    } else {
      RenameHolder(*file);
    }
    HeldLocks()[path] = std::move(file);
    result.Outcome = LockOutcome::kTaken;
    result.MarkerWasPresent = !created;
    return result;
  }
  result.Outcome = LockOutcome::kHeld;
  return result;
}

void NameLockHolder(const std::string& program) { HolderName() = program; }

std::string LockHolder(const std::string& markerName) {
  std::unique_ptr<platform::File> file;
  if (platform::Files().Open(FullPath(markerName), platform::OpenMode::kReadOnly, &file) != platform::dos::kOk) {
    return {};
  }
  char bytes[kMarkerReadLimit];
  std::size_t got = 0;
  const bool read = file->ReadAt(0, bytes, sizeof bytes, &got) == platform::dos::kOk;
  file->Close();
  if (!read) return {};
  const std::string_view text(bytes, got);
  if (!text.starts_with(kProcessLine)) return {};
  const std::size_t digits = sizeof kProcessLine - 1;
  const std::size_t lineEnd = text.find('\n', digits);
  if (lineEnd == std::string_view::npos) return {};
  const std::string_view number = text.substr(digits, lineEnd - digits);
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string_view::npos) {
    return {};
  }
  const pid_t pid = static_cast<pid_t>(std::stol(std::string(number)));
  // A marker left behind names a process that has ended.
  if (pid <= 0 || (kill(pid, 0) != 0 && errno != EPERM)) return {};
  std::string program = "a program";  // a marker of a version that wrote only the first line
  const std::string_view rest = text.substr(lineEnd + 1);
  if (const std::size_t end = rest.find('\n'); rest.starts_with(kProgramLine) && end != std::string_view::npos &&
                                                 end > sizeof kProgramLine - 1) {
    program = std::string(rest.substr(sizeof kProgramLine - 1, end - (sizeof kProgramLine - 1)));
  }
  return program + " (process " + std::string(number) + ")";
}

std::string DescribeLockFailure(const std::string& markerName, const LockResult& result) {
  if (result.NotRegular) {
    return markerName + " is not a regular file (a link, pipe, directory or device)";
  }
  return markerName + " cannot be created (" + std::strerror(result.Errno) + ")";
}

void RemoveCreatedMarkersOnTermination() { removeOnTermination = true; }

void ReleaseWriterLock(const std::string& markerName, bool removeMarker) {
  const std::string path = FullPath(markerName);
  if (HeldLocks().count(path) == 0) return;
  if (removeMarker) {
    platform::Files().Remove(path);
    platform::Files().SyncDirectoryOf(path);
  }
  DropHeld(path);
}

bool WriterLockHeld(const std::string& markerName) {
  const std::string path = FullPath(markerName);
  if (HeldLocks().count(path) != 0) return true;
  std::unique_ptr<platform::File> file;
  if (platform::Files().Open(path, platform::OpenMode::kReadOnly, &file) != platform::dos::kOk) {
    return false;
  }
  const bool held = file->Lock(platform::LockKind::kShared) == platform::dos::kLockViolation;
  file->Close();
  return held;
}

bool WriterLockHeldHere(const std::string& markerName) { return HeldLocks().count(FullPath(markerName)) != 0; }

bool MarkerPresent(const std::string& markerName) {
  platform::FileIdentity identity;
  return platform::Files().Identity(FullPath(markerName), &identity) == platform::dos::kOk;
}

void AbandonWriterLocks() {
  for (auto& [path, file] : HeldLocks()) file->Close();
  HeldLocks().clear();
}

}  // namespace repair
