#include "tests/support/TempDir.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

namespace {

// The directories this process made, removed when it ends: most tests hand
// a directory to the programs they run and never remove it themselves, and
// thousands of runs would fill the temporary directory (which qel sweeps at
// every start). A child forked by a test ends without touching its parent's.
struct MadeDirectories {
  std::mutex Lock;
  std::vector<std::string> Paths;
  pid_t Maker = getpid();
};

MadeDirectories& Made() {
  static MadeDirectories* made = [] {
    auto* fresh = new MadeDirectories;  // outlives every static destructor
    std::atexit([] {
      MadeDirectories& all = Made();
      if (getpid() != all.Maker) return;
      const std::lock_guard<std::mutex> held(all.Lock);
      for (const std::string& path : all.Paths) RemoveDirectory(path);
    });
    return fresh;
  }();
  return *made;
}

}  // namespace

std::string MakeTempDirectory(const std::string& purpose) {
  std::string pattern = (fs::temp_directory_path() / ("qel-" + purpose + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  MadeDirectories& made = Made();
  const std::lock_guard<std::mutex> held(made.Lock);
  made.Paths.push_back(pattern);
  return pattern;
}

void CopyFiles(const std::string& from, const std::string& to) {
  for (const auto& entry : fs::directory_iterator(from)) {
    fs::copy_file(entry.path(), to + "/" + entry.path().filename().string(), fs::copy_options::overwrite_existing);
  }
}

namespace {

void OpenUp(const fs::path& directory) {
  std::error_code ignored;
  // Rights come before listing, as an unreadable directory could not be entered. Links are not
  // followed, so nothing outside the tree is changed.
  fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (fs::directory_iterator it(directory, ignored), end; !ignored && it != end; it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) OpenUp(it->path());
  }
}

}  // namespace

void RemoveDirectory(const std::string& path) {
  if (path.empty()) return;
  OpenUp(path);
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

TempDir::TempDir(const std::string& purpose) : path_(MakeTempDirectory(purpose)) {}

TempDir::~TempDir() { RemoveDirectory(path_); }

CurrentTempDir::CurrentTempDir(const std::string& purpose) : TempDir(purpose) {
  std::error_code error;
  previous_ = fs::current_path(error).string();
  fs::current_path(Path());
}

CurrentTempDir::~CurrentTempDir() {
  std::error_code ignored;
  // Runs before the base destructor, so the process has left the directory when it is removed.
  if (!previous_.empty()) fs::current_path(previous_, ignored);
}

}  // namespace test_support
