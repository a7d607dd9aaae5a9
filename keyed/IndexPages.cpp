#include "keyed/IndexPages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "keyed/FatalReport.h"
#include "keyed/FreeChain.h"
#include "keyed/KeyedFormat.h"
#include "keyed/KitState.h"
#include "keyed/RecordIO.h"
#include "platform/Files.h"

namespace keyed::detail {

void IndexPageStore::WriteBack(std::uint32_t owner, std::int32_t number, Page& page) {
  const OpenHandle* index = handles_.FindId(owner);
  if (index == nullptr) {
    std::fputs("keyed kit: a changed page outlived the registration of its index\n", stderr);
    std::abort();
  }
  WriteRecord(*index->File, number, page.SealedImage());
}

std::int64_t IndexPageStore::PagesBehind() const {
  std::int64_t pages = 0;
  for (const OpenHandle& h : handles_.Entries()) {
    if (h.File != nullptr && h.IsIndex) pages += h.File->RecordCount - 1;
  }
  return pages;
}

namespace {

// A page not in the stack: read, then given a slot (a changed page that
// leaves for it is written back), then checked. A page that fails its
// checks never stays in a slot.
int ReadIn(IndexFile& index, std::int32_t number) {
  // A link outside the file is a damaged page, never a read beyond the end.
  if (number < 1 || number >= index.File.RecordCount) Fail(index.File, kDamagedFile, number);
  if (index.File.RecordSize != format::PageRecordSize(index.KeyLength)) Fail(index.File, 1004, 0);
  unsigned char image[format::kMaxPageRecordSize];
  ReadRecord(index.File, number, image);
  PageStack& s = K().Pages;
  const int i = s.ClaimForRead(index.File.Id, number);
  if (DecodePage(image, index.KeyLength, &s.PageAt(i)) != PageFault::kSound) {
    s.Release(i);
    Fail(index.File, kDamagedFile, number);
  }
  return i;
}

int Fetch(IndexFile& index, std::int32_t number) {
  const int held = K().Pages.Find(index.File.Id, number);
  return held >= 0 ? held : ReadIn(index, number);
}

}  // namespace

PageView PeekPage(IndexFile& index, std::int32_t page) {
  const int i = Fetch(index, page);
  PageStack& s = K().Pages;
  return {&s.PageAt(i), s, i};
}

PageEdit ChangePage(IndexFile& index, std::int32_t page) {
  const int i = Fetch(index, page);
  PageStack& s = K().Pages;
  s.MarkChanged(i);
  return {&s.PageAt(i), s, i};
}

PageEdit NewPage(IndexFile& index, std::int32_t* page) {
  const std::int32_t number = TakeRecordNumber(index.File);
  PageStack& s = K().Pages;
  const int i = s.ClaimForNew(index.File.Id, number);
  s.PageAt(i).Reset(index.KeyLength);
  s.MarkChanged(i);
  *page = number;
  return {&s.PageAt(i), s, i};
}

void FreePage(IndexFile& index, std::int32_t page) {
  K().Pages.Discard(index.File.Id, page);
  FreeRecord(index.File, page);
}

void WriteBackPages(DataFile& file, bool release) { K().Pages.WriteBack(file.Id, release); }

bool WriteBackPagesQuietly(DataFile& file, std::uint8_t keyLength) {
  const std::size_t size = static_cast<std::size_t>(std::max<int>(file.RecordSize, 1));
  return K().Pages.ReleaseWriting(file.Id, [&](std::int32_t number, Page& page) {
    if (file.Os == nullptr || file.RecordSize <= 0) return true;
    // A page is only ever held for the key length its file was opened with.
    if (page.KeyLength() != keyLength || static_cast<std::size_t>(format::PageRecordSize(keyLength)) != size) {
      return false;
    }
    std::size_t done = 0;
    const int code = file.Os->WriteAt(std::uint64_t(number) * std::uint64_t(file.RecordSize),
                                      page.SealedImage(), size, &done);
    return code == 0 && done == size;
  });
}

void DropPages(std::uint32_t owner) { K().Pages.Drop(owner); }

}  // namespace keyed::detail
