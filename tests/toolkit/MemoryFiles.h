// A file system of byte strings in memory, with read-only files, refused
// opens and failing reads, for the toolkit's file checks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace toolkit::test {

// Creating one makes it the file system in use until it is destroyed. Tests prepare entries
// through Add and afterwards read the public counters to see what the code under test asked for.
class MemoryFiles : public platform::FileSystem {
 public:
  struct Entry {
    std::string bytes;
    bool readOnly = false;
    int openFailure = 0;  // non-zero: every open gives this code
    int readFailure = 0;  // non-zero: every read gives this code
  };

  MemoryFiles() : installed_(*this) {}
  // The installed registration was made with this very object, so a copy could not share it.
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // Returns the stored entry so that the caller can set its flags. Adding a name again replaces
  // the bytes but keeps the flags, and the reference is good until the file is removed.
  Entry& Add(const std::string& name, std::string bytes) {
    Entry& entry = files_[name];
    entry.bytes = std::move(bytes);
    return entry;
  }

  int opens = 0;   // successful opens
  int closes = 0;
  std::vector<platform::OpenMode> modes;  // of every open asked for
  int writes = 0;

  int Open(const std::string& name, platform::OpenMode mode,
           std::unique_ptr<platform::File>* file) override {
    // Recorded before any check, so that refused and missing files are counted as requests too.
    modes.push_back(mode);
    auto it = files_.find(name);
    if (it == files_.end()) return platform::dos::kFileNotFound;
    Entry& entry = it->second;
    // A set openFailure wins over readOnly and applies to every mode, while readOnly refuses only
    // modes other than kReadOnly.
    if (entry.openFailure != 0) return entry.openFailure;
    if (entry.readOnly && mode != platform::OpenMode::kReadOnly) {
      return platform::dos::kAccessDenied;
    }
    ++opens;
    *file = std::make_unique<OpenFile>(*this, entry);
    return 0;
  }
  int Resolve(const std::string& name, std::string* actual) override {
    if (files_.count(name) == 0) return platform::dos::kFileNotFound;
    *actual = name;
    return 0;
  }
  int Identity(const std::string& name, platform::FileIdentity* identity) override {
    auto it = files_.find(name);
    if (it == files_.end()) return platform::dos::kFileNotFound;
    *identity = IdentityOf(it->second);
    return 0;
  }
  int DirectoryWritable(const std::string&) override { return 0; }
  int SyncDirectoryOf(const std::string&) override { return 0; }
  int Remove(const std::string& name) override {
    return files_.erase(name) ? 0 : platform::dos::kFileNotFound;
  }
  int Rename(const std::string&, const std::string&) override {
    return platform::dos::kAccessDenied;
  }

 private:
  static platform::FileIdentity IdentityOf(const Entry& entry) {
    // The entry's address serves as its identity: it differs between entries that exist together
    // and stays the same while the entry is in the map.
    return {0, reinterpret_cast<std::uintptr_t>(&entry)};
  }

  // An open file works directly on the map's entry without copying it, so it must not be used
  // after that entry or the owner is gone.
  class OpenFile : public platform::File {
   public:
    OpenFile(MemoryFiles& owner, Entry& entry) : owner_(owner), entry_(entry) {}
    int ReadAt(std::uint64_t offset, void* buffer, std::size_t n,
               std::size_t* transferred) override {
      *transferred = 0;
      if (entry_.readFailure != 0) return entry_.readFailure;
      // Reading past the end is no error: 42 bytes asked of a 41-byte file give 0 and 41
      // transferred, and from the end onwards 0 bytes. Callers have to compare the count to notice
      // a short read.
      if (offset < entry_.bytes.size()) {
        *transferred = std::min<std::size_t>(n, entry_.bytes.size() - offset);
        std::memcpy(buffer, entry_.bytes.data() + offset, *transferred);
      }
      return 0;
    }
    int WriteAt(std::uint64_t, const void*, std::size_t, std::size_t* transferred) override {
      // Counted although the write is refused, so a count of 0 proves that none was even tried.
      ++owner_.writes;
      *transferred = 0;
      return platform::dos::kAccessDenied;
    }
    int Size(std::uint64_t* size) override {
      *size = entry_.bytes.size();
      return 0;
    }
    int Sync() override { return 0; }
    int Lock(platform::LockKind) override { return 0; }
    int Identity(platform::FileIdentity* identity) override {
      *identity = IdentityOf(entry_);
      return 0;
    }
    int Close() override {
      ++owner_.closes;
      return 0;
    }

   private:
    MemoryFiles& owner_;
    Entry& entry_;
  };

  // A map keeps its entries in place when others are added, which the references held by callers
  // and open files depend on.
  std::map<std::string, Entry> files_;
  platform::ScopedFileSystem installed_;  // last: removed before the files go
};

}  // namespace toolkit::test
