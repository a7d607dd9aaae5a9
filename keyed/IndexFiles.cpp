// The index-file operations: create, open, flush and close an index.
#include "keyed/FatalReport.h"
#include "keyed/IndexPages.h"
#include "keyed/Keyed.h"
#include "keyed/KeyedFormat.h"
#include "keyed/KitFiles.h"
#include "keyed/KitState.h"
#include "keyed/TreeWalk.h"
#include "platform/Files.h"

namespace keyed {

using detail::Fail;
using detail::Operation;

namespace {

// Runs before the checks in MakeIndex and OpenIndex, so a refused call leaves Root at 0, which the
// searches take as an empty tree.
void ClearIndex(IndexFile& index, const std::string& name, std::uint8_t keyLength,
                std::uint8_t duplicates) {
  detail::ClearHandle(index.File);
  index.File.Name = name;
  index.Duplicates = duplicates != 0;
  index.KeyLength = keyLength;
  index.Root = 0;
  detail::ResetCursor(index);
}

}  // namespace

void MakeIndex(IndexFile& index, const std::string& name, std::uint8_t keyLength,
               std::uint8_t duplicates) {
  Operation op("MakeIndex");
  ClearIndex(index, name, keyLength, duplicates);
  if (ReadOnly()) Fail(index.File, platform::dos::kAccessDenied, 0);
  // Tested before the create: a refused key length must not empty a file.
  if (keyLength > kMaxKeyLen) Fail(index.File, 1002, 0);
  // The record size follows from the key length, so the test above also bounds what is cast to 16
  // bits here.
  const int code = detail::CreateFile(index.File, static_cast<std::int16_t>(format::PageRecordSize(keyLength)),
                                      true, keyLength);
  if (code != 0) Fail(index.File, code, 0);
  StatusOk = true;
}

void OpenIndex(IndexFile& index, const std::string& name, std::uint8_t keyLength,
               std::uint8_t duplicates) {
  Operation op("OpenIndex");
  ClearIndex(index, name, keyLength, duplicates);
  StatusOk = detail::OpenExisting(index.File, format::PageRecordSize(keyLength), true, keyLength, 1004);
  // Without a successful open, Root keeps the 0 that ClearIndex gave it.
  if (StatusOk) index.Root = index.File.RootPage;
}

void CloseIndex(IndexFile& index) {
  Operation op("CloseIndex");
  detail::RequireOpen(index.File);
  // Must precede CloseFile: a changed page that leaves the stack after its index is unregistered
  // makes IndexPageStore::WriteBack abort.
  detail::WriteBackPages(index.File, true);
  // The searches start from index.Root, while HeaderChanged compares File.RootPage. Without this
  // copy a root that moved would go unnoticed and the header would keep the old page.
  index.File.RootPage = index.Root;
  CloseFile(index.File);
  detail::ResetCursor(index);
}

void FlushIndex(IndexFile& index) {
  Operation op("FlushIndex");
  detail::RequireOpen(index.File);
  // The pages stay in the stack, written: the next operations find them.
  detail::WriteBackPages(index.File, false);
  index.File.RootPage = index.Root;
  FlushFile(index.File);
}

// Opens no Operation and does not require an open index, unlike the calls above.
void ResetKeyCursor(IndexFile& index) { detail::ResetCursor(index); }

}  // namespace keyed
