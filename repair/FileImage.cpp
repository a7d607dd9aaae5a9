/*
 * Helpers for single files: two ask about a name, one reads a whole file through a short-lived
 * FileRecords, and one hands the replacement to platform::ReplaceFile.
 */
#include "repair/FileImage.h"

#include <sys/stat.h>


#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "repair/FileRecords.h"

namespace repair {

std::string WhyNotAFile(const std::string& name) {
  struct stat link {};
  // lstat looks at the link itself, so a missing name ends here with "", while a link whose target
  // is missing goes on to the stat below, which fails.
  if (lstat(name.c_str(), &link) != 0) return "";
  struct stat st {};
  const bool isLink = S_ISLNK(link.st_mode);
  if (isLink && stat(name.c_str(), &st) != 0) return "is a symbolic link to nothing";
  if (!isLink) st = link;
  if (S_ISREG(st.st_mode)) return "";
  const std::string what = S_ISDIR(st.st_mode)    ? "a directory"
                           : S_ISFIFO(st.st_mode) ? "a pipe"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                                                  : "a device";
  return isLink ? "is a symbolic link to " + what : "is " + what;
}

// A failed lookup gives back `name` unchanged, so only *code tells the two cases apart.
std::string ActualName(const std::string& name, int* code) {
  std::string actual;
  *code = platform::Files().Resolve(name, &actual);
  return *code == 0 ? actual : name;
}

int ReadWholeFile(const std::string& name, Bytes* bytes) {
  bytes->clear();
  FileRecords file(name);
  return file.ReadAll(bytes);
}

int ReplaceFileAtomically(const std::string& name, const Bytes& bytes) {
  return platform::ReplaceFile(name, platform::LinkRule::kReplaceTarget, bytes.data(), bytes.size());
}

}  // namespace repair
