// Index pages through the page stack: the open index files as the stack's
// store, and the page fetches of the key operations. Internal to the kit.
#pragma once

#include <cstdint>

#include "keyed/HandleRegistry.h"
#include "keyed/Keyed.h"
#include "keyed/PageStack.h"

namespace keyed::detail {

// The open index files behind the page stack: a page's owner is the id of
// its index's handle (DataFile::Id), and a changed page that leaves the
// stack is written as that index's page record (PutRec).
class IndexPageStore final : public PageStore {
 public:
  explicit IndexPageStore(const HandleRegistry& handles) : handles_(handles) {}
  void WriteBack(std::uint32_t owner, std::int32_t number, Page& page) override;
  std::int64_t PagesBehind() const override;  // of the open indexes, headers left out

 private:
  const HandleRegistry& handles_;
};

// The page, read into the stack when it is not there (a nested GetRec); it
// becomes the most recently used. A page number outside the file or a page
// that fails the checks of DecodePage raises the damaged-file report.
PageView PeekPage(IndexFile& index, std::int32_t page);
// As PeekPage, and marks the page changed.
PageEdit ChangePage(IndexFile& index, std::int32_t page);
// A new empty page (head of the free chain, else appended), marked changed.
PageEdit NewPage(IndexFile& index, std::int32_t* page);
// Releases the page and puts it into the index's free chain.
void FreePage(IndexFile& index, std::int32_t page);

// Writes every changed page of the file (page order), releasing its slots when
// `release`. Errors raise the fatal report.
void WriteBackPages(DataFile& file, bool release);
// The same without a report, for a handle the registry may no longer hold;
// false on the first error. Slots are released.
bool WriteBackPagesQuietly(DataFile& file, std::uint8_t keyLength);
// Releases the pages of the handle with this id without writing them.
void DropPages(std::uint32_t owner);

}  // namespace keyed::detail
