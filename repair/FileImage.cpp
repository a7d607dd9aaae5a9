/*
 * Looks up, reads and replaces single named files, through platform::Files() or
 * platform::ReplaceFile except in WhyNotAFile, which asks the system directly. Outcomes come back
 * as integer codes or as words, and the whole-file read turns even a failed allocation into a
 * code. No state is kept between calls.
 */
#include "repair/FileImage.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "platform/MemoryShortage.h"

namespace repair {

std::string WhyNotAFile(const std::string& name) {
  struct stat link {};
  // Any failure of lstat gives "", not only a missing name.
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

std::string ActualName(const std::string& name, int* code) {
  std::string actual;
  *code = platform::Files().Resolve(name, &actual);
  return *code == 0 ? actual : name;
}

int ReadWholeFile(const std::string& name, Bytes* bytes) { return ReadWholeFile(name, bytes, UINT64_MAX); }

int ReadWholeFile(const std::string& name, Bytes* bytes, std::uint64_t limit) {
  bytes->clear();
  std::unique_ptr<platform::File> file;
  int code = platform::Files().Open(name, platform::OpenMode::kReadOnly, &file);
  std::uint64_t size = 0;
  if (code == 0) code = file->Size(&size);
  // Tested before the buffer grows, so an overlong file costs no memory; exactly `limit` bytes
  // still pass.
  if (code == 0 && size > limit) code = kFileTooLarge;
  if (code != 0) {
    if (file) file->Close();
    return code;
  }
  {
    platform::ShortageAnsweredHere answered;
    try {
      bytes->resize(size);
    } catch (const std::bad_alloc&) {
      code = platform::dos::kNotEnoughMemory;
    } catch (const std::length_error&) {  // more than memory can ever hold
      code = platform::dos::kNotEnoughMemory;
    }
  }
  std::size_t done = 0;
  while (code == 0 && done < size) {
    std::size_t transferred = 0;
    code = file->ReadAt(done, bytes->data() + done, size - done, &transferred);
    if (code != 0) break;
    // A read may give less than asked, so the loop goes on from `done`. Nothing at all means the
    // end came early: 100 bytes cut to 60 give 60 and no error.
    if (transferred == 0) {
      bytes->resize(done);  // shrank while reading
      break;
    }
    done += transferred;
  }
  const int closeCode = file->Close();
  // The first failure wins. *bytes may keep its full size after a failed read, so it counts only
  // with code 0.
  return code != 0 ? code : closeCode;
}

int ReplaceFileAtomically(const std::string& name, const Bytes& bytes) {
  return platform::ReplaceFile(name, platform::LinkRule::kReplaceTarget, bytes.data(), bytes.size());
}

}  // namespace repair
