#include "repair/FileImage.h"

#include <memory>

#include "platform/Files.h"

namespace repair {

namespace {

int WriteAll(platform::File& file, const Bytes& bytes) {
  constexpr std::size_t kChunk = 1 << 20;
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t n = std::min(kChunk, bytes.size() - done);
    std::size_t transferred = 0;
    int code = file.WriteAt(done, bytes.data() + done, n, &transferred);
    if (code != 0) return code;
    if (transferred != n) return platform::dos::kDiskWrite;
    done += n;
  }
  return 0;
}

}  // namespace

std::string ActualName(const std::string& name, int* code) {
  std::string actual;
  *code = platform::Files().Resolve(name, &actual);
  return *code == 0 ? actual : name;
}

int ReadWholeFile(const std::string& name, Bytes* bytes) {
  bytes->clear();
  std::unique_ptr<platform::File> file;
  int code = platform::Files().Open(name, platform::OpenMode::kReadOnly, &file);
  if (code != 0) return code;
  std::uint64_t size = 0;
  code = file->Size(&size);
  if (code == 0) {
    bytes->resize(size);
    std::size_t done = 0;
    while (done < size) {
      std::size_t transferred = 0;
      code = file->ReadAt(done, bytes->data() + done, size - done, &transferred);
      if (code != 0) break;
      if (transferred == 0) {
        bytes->resize(done);  // shrank while reading
        break;
      }
      done += transferred;
    }
  }
  int closeCode = file->Close();
  return code != 0 ? code : closeCode;
}

int ReplaceFileAtomically(const std::string& name, const Bytes& bytes) {
  platform::FileSystem& fs = platform::Files();
  const std::string temporary = name + ".rebuild-tmp";
  std::unique_ptr<platform::File> file;
  int code = fs.Open(temporary, platform::OpenMode::kCreate, &file);
  if (code != 0) return code;
  code = WriteAll(*file, bytes);
  if (code == 0) code = file->Sync();
  int closeCode = file->Close();
  if (code == 0) code = closeCode;
  if (code == 0) code = fs.Rename(temporary, name);
  if (code != 0) {
    fs.Remove(temporary);
    return code;
  }
  return fs.SyncDirectoryOf(name);
}

}  // namespace repair
