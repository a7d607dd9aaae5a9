/*
 * Keeps a table of open files and writes them back when they must be closed without raising a
 * report. A file finds its entry through the number in DataFile::Id, and the header values copied
 * into the entry at registration tell later whether the header needs writing. Write-back errors
 * travel as a bool inside WriteBackQuietly and stop there.
 */
#include "keyed/HandleRegistry.h"

#include <utility>

#include "keyed/IndexPages.h"
#include "keyed/KeyedFormat.h"
#include "keyed/KitState.h"
#include "platform/Files.h"

namespace keyed::detail {

// The id is the slot plus one, which keeps 0 for unregistered: with slots 0 and 2 taken, a new
// file gets slot 1 and id 2. Growing the vector can move the entries, so don't hold a reference
// across a later Add.
OpenHandle& HandleRegistry::Add(DataFile& file, bool isIndex, std::uint8_t keyLength) {
  std::size_t at = 0;
  while (at < handles_.size() && handles_[at].File != nullptr) ++at;
  if (at == handles_.size()) handles_.emplace_back();
  OpenHandle& h = handles_[at];
  h = OpenHandle{};
  h.File = &file;
  h.IsIndex = isIndex;
  h.KeyLength = keyLength;
  h.DiskFreeHead = file.FreeHead;
  h.DiskFreeCount = file.FreeCount;
  h.DiskRootPage = file.RootPage;
  file.Id = static_cast<std::uint32_t>(at + 1);
  return h;
}

void HandleRegistry::Remove(OpenHandle& handle) {
  handle.File->Id = 0;
  handle = OpenHandle{};
}

void HandleRegistry::Relocate(const DataFile& from, DataFile& to) {
  OpenHandle* h = Find(from);
  to.Id = from.Id;
  if (h != nullptr) h->File = &to;
}

std::vector<OpenHandle> HandleRegistry::TakeAll() { return std::exchange(handles_, {}); }

OpenHandle& Register(DataFile& file, bool isIndex, std::uint8_t keyLength) {
  Forget(file);
  return K().Handles.Add(file, isIndex, keyLength);
}

void Forget(const DataFile& file) {
  OpenHandle* h = Find(file);
  if (h == nullptr) return;
  // Pages are dropped while the id still stands, as Remove sets it to 0. Concerned is cleared too,
  // because the next file registered may get the same id.
  DropPages(file.Id);
  if (K().Concerned == file.Id) K().Concerned = 0;
  K().Handles.Remove(*h);
}

void Relocate(const DataFile& from, DataFile& to) { K().Handles.Relocate(from, to); }

bool HeaderChanged(const OpenHandle& h) {
  return h.File->FreeHead != h.DiskFreeHead || h.File->FreeCount != h.DiskFreeCount ||
         h.File->RootPage != h.DiskRootPage;
}

namespace {

void CloseQuietly(DataFile& file) {
  if (file.Os != nullptr) file.Os->Close();
  file.Os.reset();
}

// Pages first, then the header, then one commit; the first error ends the
// write-back of this file.
void WriteBackQuietly(OpenHandle& h) {
  DataFile& file = *h.File;
  if (ReadOnly() || file.Os == nullptr || file.RecordSize < format::kHeaderBytes) {
    DropPages(file.Id);
    return;
  }
  bool ok = !h.IsIndex || WriteBackPagesQuietly(file, h.KeyLength);
  bool wrote = h.Unsynced;
  // Cuts the file to its records, the header record included: a RecordCount of 10 at 64 bytes
  // leaves 640 bytes.
  if (ok && h.Mapping.FileRecords > file.RecordCount) {
    ok = file.Os->Truncate(std::uint64_t(file.RecordCount) * std::uint64_t(file.RecordSize)) == 0;
    wrote = true;
  }
  if (ok && HeaderChanged(h)) {
    std::vector<unsigned char> image(static_cast<std::size_t>(file.RecordSize), 0);
    format::EncodeHeader(image.data(), {file.FreeHead, file.FreeCount, file.RootPage, file.RecordSize});
    std::size_t done = 0;
    ok = file.Os->WriteAt(0, image.data(), image.size(), &done) == 0 && done == image.size();
    wrote = true;
  }
  if (ok && wrote) file.Os->Sync();
  DropPages(file.Id);
}

}  // namespace

void WriteBackAllExcept(std::uint32_t skip, const std::string& skipName) {
  // Taken out of the registry first: nothing here may find them again.
  std::vector<OpenHandle> all = K().Handles.TakeAll();
  for (OpenHandle& h : all) {
    if (h.File == nullptr) continue;
    // A nonzero id decides alone; the name counts when the id is 0, and with neither no file is
    // held back.
    const bool concerned = skip != 0 ? h.File->Id == skip : (!skipName.empty() && h.File->Name == skipName);
    if (concerned) {
      DropPages(h.File->Id);
    } else {
      WriteBackQuietly(h);
    }
    CloseQuietly(*h.File);
    h.File->Id = 0;
  }
}

void WriteBackOne(DataFile& file) {
  OpenHandle* h = Find(file);
  if (h != nullptr) {
    OpenHandle copy = *h;
    WriteBackQuietly(copy);
    // Forget comes after the write-back, which still needs the id to find the file's pages.
    Forget(file);
  }
  CloseQuietly(file);
}

}  // namespace keyed::detail
