/*
 * Clears a directory of scratch directories and part-written archives that no process has locked,
 * and words the result as one line. Each name must pass three tests before removal: its prefix or
 * suffix, its file type, and a lock that can be taken at once.
 */
#include "repair/LeftBehind.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace repair {

namespace {

bool Unowned(const std::string& path, int flags) {
  // A symbolic link as the last component makes the open fail, and O_NONBLOCK keeps a pipe from
  // stalling it. What cannot be opened counts as owned and is left alone.
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

}  // namespace

std::vector<std::string> RemoveLeftBehind(const std::string& directory) {
  std::vector<std::string> removed;
  const std::string prefix = directory.empty() ? "" : directory + "/";
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return removed;
  // Gathered first, so that nothing is deleted while the directory is being read.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) names.push_back(entry->d_name);
  closedir(dir);
  for (const std::string& name : names) {
    const bool scratch = name.rfind(kScratchPrefix, 0) == 0 || name.rfind(kScratchMakingPrefix, 0) == 0;
    // sizeof counts the closing zero, hence the - 1; a name that is the bare suffix does not
    // match.
    const bool part = name.size() > sizeof kArchivePartSuffix - 1 && name.ends_with(kArchivePartSuffix);
    // Only names of ours are looked at: a shared /tmp holds thousands of others.
    if (!scratch && !part) continue;
    const std::string path = prefix + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) && scratch && Unowned(path, O_RDONLY | O_DIRECTORY)) {
      std::error_code ignored;
      if (std::filesystem::remove_all(path, ignored) > 0) removed.push_back(name);
    } else if (S_ISREG(st.st_mode) && part && Unowned(path, O_RDONLY)) {
      if (unlink(path.c_str()) == 0) removed.push_back(name);
    }
  }
  return removed;
}

std::string DescribeLeftBehind(const std::vector<std::string>& removed) {
  if (removed.empty()) return {};
  std::string line = "Removed what an interrupted qel command left behind:";
  for (std::size_t i = 0; i < removed.size(); ++i) line += (i == 0 ? " " : ", ") + removed[i];
  return line;
}

}  // namespace repair
