// Fuzz target: a mutated data file and index are written to a temporary
// directory, opened, and driven by a script of operations. Whatever the
// bytes, the kit must not crash, hang or touch memory out of bounds; a
// damaged file may only end in the fatal report, which the real kit raises
// here with a presenter that throws. Files that pass the whole-file checks
// must run without a report and pass them again.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "keyed/Keyed.h"
#include "keyed/Verify.h"
#include "platform/Console.h"
#include "platform/ForwardingFiles.h"
#include "platform/InProcessRuns.h"
#include "platform/MemoryBackend.h"
#include "tests/keyed/ThrowingReport.h"
#include "tests/keyed/fuzz/FuzzInput.h"

namespace {

void WriteFile(const char* name, const std::uint8_t* bytes, std::size_t n) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) abort();
  if (n > 0 && std::fwrite(bytes, 1, n, f) != n) abort();
  std::fclose(f);
}

class Script {
 public:
  Script(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  bool More() const { return at_ < n_; }
  std::uint8_t Byte() { return at_ < n_ ? p_[at_++] : 0; }
  std::string Key() {
    const int length = Byte() % 24;  // sometimes longer than the key length
    std::string key;
    for (int i = 0; i < length; ++i) key += static_cast<char>('A' + Byte() % 6);
    return key;
  }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t at_ = 0;
};

void Run(Script& script, std::uint8_t keyLength, std::uint8_t duplicates) {
  keyed::DataFile data;
  keyed::IndexFile index;
  keyed::OpenFile(data, "f.dat", keyed_fuzz::kDataRecordSize);
  if (!keyed::StatusOk) return;
  keyed::OpenIndex(index, "f.ix", keyLength, duplicates);
  if (!keyed::StatusOk) return;
  std::string buffer(keyed_fuzz::kDataRecordSize, '\0');
  for (int steps = 0; script.More() && steps < 400; ++steps) {
    const std::uint8_t op = script.Byte() % 14;
    std::int32_t record = 1 + script.Byte() % 40;
    std::string key;
    switch (op) {
      case 0: case 1: key = script.Key(); keyed::AddKey(index, record, key); break;
      case 2: key = script.Key(); keyed::DeleteKey(index, record, key); break;
      case 3: key = script.Key(); keyed::FindKey(index, record, key); break;
      case 4: key = script.Key(); keyed::SearchKey(index, record, key); break;
      case 5: case 6: keyed::NextKey(index, record, key); break;
      case 7: keyed::PrevKey(index, record, key); break;
      case 8: keyed::ResetKeyCursor(index); break;
      case 9: {
        std::memset(buffer.data(), 0, buffer.size());
        keyed::AddRec(data, record, buffer.data());
        break;
      }
      case 10: {
        // Only records in use: DeleteRec takes its number on trust.
        const std::int32_t count = keyed::FileRecordCount(data);
        if (count > 1) {
          const std::int32_t r = 1 + record % (count - 1);
          keyed::GetRec(data, r, buffer.data());
          if (buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 0 && buffer[3] == 0) keyed::DeleteRec(data, r);
        }
        break;
      }
      case 11: keyed::FlushIndex(index); keyed::FlushFile(data); break;
      case 12:
        keyed::CloseIndex(index);
        keyed::OpenIndex(index, "f.ix", keyLength, duplicates);
        if (!keyed::StatusOk) return;
        break;
      case 13: {
        const std::int32_t count = keyed::FileRecordCount(data);
        if (count > 0) keyed::GetRec(data, record % count, buffer.data());
        break;
      }
    }
  }
  keyed::CloseIndex(index);
  keyed::CloseFile(data);
}

// The kit's relative names (f.dat, f.ix, KEYFILE.ERR) taken in the fuzzer's
// own directory: the working directory stays as it is, since libFuzzer's
// paths (a relative corpus, the workers of -jobs=N) depend on it.
class InDirectory : public platform::ForwardingFileSystem {
 public:
  int Open(const std::string& name, platform::OpenMode mode, std::unique_ptr<platform::File>* file) override {
    return ForwardingFileSystem::Open(In(name), mode, file);
  }
  int Resolve(const std::string& name, std::string* actual) override {
    return ForwardingFileSystem::Resolve(In(name), actual);
  }
  int Identity(const std::string& name, platform::FileIdentity* identity) override {
    return ForwardingFileSystem::Identity(In(name), identity);
  }
  int DirectoryWritable(const std::string& name) override {
    return ForwardingFileSystem::DirectoryWritable(In(name));
  }
  int SyncDirectoryOf(const std::string& name) override {
    return ForwardingFileSystem::SyncDirectoryOf(In(name));
  }
  int Remove(const std::string& name) override { return ForwardingFileSystem::Remove(In(name)); }
  int Rename(const std::string& from, const std::string& to) override {
    return ForwardingFileSystem::Rename(In(from), In(to));
  }

  static std::string In(const std::string& name) {
    return !name.empty() && name[0] == '/' ? name : directory + "/" + name;
  }

  static std::string directory;
};
std::string InDirectory::directory;

void RemoveDirectory() {
  for (const char* name : {"f.dat", "f.ix", "KEYFILE.ERR"}) std::remove(InDirectory::In(name).c_str());
  rmdir(InDirectory::directory.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/qel-keyed-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) abort();
  InDirectory::directory = pattern;
  std::atexit(RemoveDirectory);
  static InDirectory files;
  static platform::ScopedFileSystem installed(files);
  // The report's time stamp comes from the console's clock.
  static platform::MemoryBackend backend;
  platform::UseBackend(&backend);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < keyed_fuzz::kHeaderBytes) return 0;
  const std::uint8_t flags = bytes[0];
  auto length = [&](int at) {
    return std::size_t(bytes[at]) | (std::size_t(bytes[at + 1]) << 8) | (std::size_t(bytes[at + 2]) << 16) |
           (std::size_t(bytes[at + 3]) << 24);
  };
  std::size_t dataLength = length(1);
  std::size_t indexLength = length(5);
  bytes += keyed_fuzz::kHeaderBytes;
  size -= keyed_fuzz::kHeaderBytes;
  dataLength = std::min(dataLength, size);
  indexLength = std::min(indexLength, size - dataLength);
  WriteFile(InDirectory::In("f.dat").c_str(), bytes, dataLength);
  WriteFile(InDirectory::In("f.ix").c_str(), bytes + dataLength, indexLength);
  Script script(bytes + dataLength + indexLength, size - dataLength - indexLength);
  const std::uint8_t keyLength = (flags & 2) ? 15 : 20;
  const bool duplicates = (flags & 1) != 0;

  const bool soundBefore = keyed::VerifyDataFile("f.dat", keyed_fuzz::kDataRecordSize).empty() &&
                           keyed::VerifyIndexFile("f.ix", keyLength, duplicates).empty();
  platform::ClearHaltHooks();  // one start-up's hook at a time
  keyed::InitKit(keyed_test::ThrowingReports());
  bool reported = false;
  try {
    Run(script, keyLength, duplicates);
  } catch (const keyed_test::FatalReported&) {
    reported = true;
  }
  keyed::EmergencyWriteBack();
  if (soundBefore) {
    // A sound set of files is never reported as damaged and stays sound.
    if (reported) __builtin_trap();
    if (!keyed::VerifyDataFile("f.dat", keyed_fuzz::kDataRecordSize).empty()) __builtin_trap();
    if (!keyed::VerifyIndexFile("f.ix", keyLength, duplicates).empty()) __builtin_trap();
  }
  return 0;
}
