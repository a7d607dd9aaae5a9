// The registry of open handles: what the kit knows about each open data
// file (an index's own DataFile included), found through the id it gives
// the handle (DataFile::Id), and the write-back of the open handles that a
// fatal report or the program's end does. Internal to the kit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keyed/Keyed.h"
#include "keyed/MappedFile.h"
#include "keyed/ReadAhead.h"

namespace keyed::detail {

// What the kit keeps about one open handle.
struct OpenHandle {
  DataFile* File = nullptr;
  bool IsIndex = false;
  std::uint8_t KeyLength = 0;
  // The header as last read or written: the header is dirty when the handle's
  // copy differs from it.
  std::int32_t DiskFreeHead = 0, DiskFreeCount = 0, DiskRootPage = 0;
  bool Unsynced = false;  // something written since the last commit
  int Height = 0;         // index: levels of the tree, 0 while not yet known
  bool Shared = false;    // ShareRecords: stores and reads lock the bytes (SharedRecords.h)
  ReadAheadBlock Ahead;     // data file in read-only mode
  DataFileMapping Mapping;  // data file of a writer
};

// Handle id n is entry n - 1; an entry whose File is null is free. Ids stay
// as small as the number of open handles.
class HandleRegistry {
 public:
  // Adds a handle that is not registered (header as on disk) under the
  // lowest free id, which goes into file.Id.
  OpenHandle& Add(DataFile& file, bool isIndex, std::uint8_t keyLength);
  // The entry of an open handle, or nullptr.
  OpenHandle* FindId(std::uint32_t id) {
    if (id == 0 || id > handles_.size() || handles_[id - 1].File == nullptr) return nullptr;
    return &handles_[id - 1];
  }
  const OpenHandle* FindId(std::uint32_t id) const { return const_cast<HandleRegistry*>(this)->FindId(id); }
  OpenHandle* Find(const DataFile& file) {
    OpenHandle* h = FindId(file.Id);
    // An id a handle kept from an earlier start-up names nothing of its own.
    return h != nullptr && h->File == &file ? h : nullptr;
  }
  // Frees the handle's entry and its id (file.Id 0).
  void Remove(OpenHandle& handle);
  // A handle moved from `from` to `to`: its entry follows it.
  void Relocate(const DataFile& from, DataFile& to);
  // Every entry, the registry left empty: nothing can find them any more.
  std::vector<OpenHandle> TakeAll();
  std::vector<OpenHandle>& Entries() { return handles_; }
  const std::vector<OpenHandle>& Entries() const { return handles_; }

 private:
  std::vector<OpenHandle> handles_;
};

// The kit's steps on the registry of its state (KitState.h): they keep the
// page stack and the fatal report in step with it.

// Registers a handle that has just been opened or created (header as on
// disk), forgetting what it held before, and gives it its id.
OpenHandle& Register(DataFile& file, bool isIndex, std::uint8_t keyLength);
// Forgets the handle, takes its id and drops its cached pages; closes nothing.
void Forget(const DataFile& file);
// A handle moved from `from` to `to`: the registry follows it.
void Relocate(const DataFile& from, DataFile& to);

bool HeaderChanged(const OpenHandle& handle);

// Writes back and closes every open handle except the one with id `skip`
// (or, with no id, named `skipName`); never raises. Each file gets its
// changed pages, its header and one commit; the first error ends the
// write-back of that file.
void WriteBackAllExcept(std::uint32_t skip, const std::string& skipName);
// The same for one handle.
void WriteBackOne(DataFile& file);

}  // namespace keyed::detail
