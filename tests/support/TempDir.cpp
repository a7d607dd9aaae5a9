#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

std::string MakeTempDirectory(const std::string& purpose) {
  std::string pattern = (fs::temp_directory_path() / ("qel-" + purpose + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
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
  if (!previous_.empty()) fs::current_path(previous_, ignored);
}

}  // namespace test_support
