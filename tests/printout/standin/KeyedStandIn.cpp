// A minimal data-file side of the keyed-file kit, so that printout and its
// tests build and run while the real kit is not in the tree: header record,
// free chain, whole-record reads and writes, header-only indexes, and the
// reduced fatal report. Used only when keyed/ has no build of its own.
#include <cstdio>
#include <cstring>
#include <string>

#include "keyed/FatalReport.h"
#include "keyed/Keyed.h"
#include "platform/Console.h"
#include "platform/Files.h"

namespace keyed {

// Open and Make set this false when the file cannot be had, instead of ending the program.
// OpenFile and MakeFile return nothing, so their callers must look here.
bool StatusOk = true;
void SetReadOnly(bool readOnly);

namespace {
bool g_readOnly = false;
ReportVariant g_variant = ReportVariant::kFull;

// Record 0 begins with FreeHead at byte 0, FreeCount at 4, RootPage at 8 and RecordSize at 12,
// copied in the machine's own byte order. A short read without an error code is reported as 100.
void ReadHeader(DataFile& f) {
  unsigned char h[14];
  std::size_t got = 0;
  int code = f.Os->ReadAt(0, h, 14, &got);
  if (code != 0 || got != 14) RaiseFatal(code != 0 ? code : 100, f.Name, 0);
  std::memcpy(&f.FreeHead, h, 4);
  std::memcpy(&f.FreeCount, h + 4, 4);
  std::memcpy(&f.RootPage, h + 8, 4);
  std::memcpy(&f.RecordSize, h + 12, 2);
}

// Writes a whole zero-filled record rather than 14 bytes, so that a newly made file is exactly one
// record long and Open's division counts the header as record 0. RecordSize must be at least 14 to
// hold the fields. In read-only mode nothing is written, so that closing such a file does not
// attempt a write.
void WriteHeader(DataFile& f) {
  if (g_readOnly) return;
  std::string rec(static_cast<std::size_t>(f.RecordSize), '\0');
  std::memcpy(rec.data(), &f.FreeHead, 4);
  std::memcpy(rec.data() + 4, &f.FreeCount, 4);
  std::memcpy(rec.data() + 8, &f.RootPage, 4);
  std::memcpy(rec.data() + 12, &f.RecordSize, 2);
  std::size_t put = 0;
  int code = f.Os->WriteAt(0, rec.data(), rec.size(), &put);
  if (code != 0) RaiseFatal(code, f.Name, 0);
}

bool Open(DataFile& f, const std::string& name, int size) {
  f = DataFile();
  f.Name = name;
  int code = platform::Files().Open(
      name, g_readOnly ? platform::OpenMode::kReadOnly : platform::OpenMode::kReadWrite, &f.Os);
  if (code != 0) {
    // An empty handle is what GetRec, PutRec and Close test for before they report 103.
    f.Os.reset();
    StatusOk = false;
    return false;
  }
  StatusOk = true;
  ReadHeader(f);
  std::uint64_t length = 0;
  f.Os->Size(&length);
  if (f.RecordSize != size) RaiseFatal(1003, name, 0);
  // The count includes the header: 600 bytes at size 100 give 6, which are records 0 to 5.
  f.RecordCount = static_cast<std::int32_t>(length / static_cast<std::uint64_t>(size));
  return true;
}

void Make(DataFile& f, const std::string& name, int size) {
  f = DataFile();
  f.Name = name;
  if (platform::Files().Open(name, platform::OpenMode::kCreate, &f.Os) != 0) {
    StatusOk = false;
    return;
  }
  // -1 marks an empty free chain. It and RecordSize must be set before WriteHeader stores them.
  f.FreeHead = -1;
  f.RecordSize = static_cast<std::int16_t>(size);
  WriteHeader(f);
  f.RecordCount = 1;
  StatusOk = true;
}

void Close(DataFile& f) {
  if (!f.Os) RaiseFatal(103, f.Name, 0);
  WriteHeader(f);
  f.Os->Close();
  f.Os.reset();
}
}  // namespace

void SetReadOnly(bool readOnly) { g_readOnly = readOnly; }
void SetReportVariant(ReportVariant variant) { g_variant = variant; }
std::string ErrorText(int) { return ""; }

// Replaces an earlier KEYFILE.ERR, waits for a key and halts. Callers have no return after this
// call, so they rely on Halt not coming back.
void RaiseFatal(int code, const std::string& fileName, std::int32_t record) {
  std::FILE* out = std::fopen("KEYFILE.ERR", "wb");
  if (out != nullptr) {
    std::fprintf(out, "Keyed File Fatal Error generated at  0:0:0 1/1/2000\r\n\r\n");
    std::fprintf(out, "Error %d: Rebuild with error texts enabled for debugging info.\r\n\r\n",
                 code);
    if (!fileName.empty()) {
      std::fprintf(out, "File: %s\r\nRecord: %d\r\n", fileName.c_str(), record);
    }
    std::fclose(out);
  }
  (void)g_variant;
  platform::ReadKey();
  platform::Halt(0);
}

void InitKit() { StatusOk = true; }

void MakeFile(DataFile& f, const std::string& name, std::int16_t size) { Make(f, name, size); }
void OpenFile(DataFile& f, const std::string& name, std::int16_t size) { Open(f, name, size); }
void CloseFile(DataFile& f) { Close(f); }
void FlushFile(DataFile& f) { WriteHeader(f); }

void MakeIndex(IndexFile& ix, const std::string& name, std::uint8_t length, std::uint8_t dups) {
  ix = IndexFile();
  Make(ix.File, name, PageRecordSize(length));
  ix.KeyLength = length;
  ix.Duplicates = dups != 0;
  StatusOk = true;
}
void OpenIndex(IndexFile& ix, const std::string& name, std::uint8_t length, std::uint8_t dups) {
  ix = IndexFile();
  if (!Open(ix.File, name, PageRecordSize(length))) return;
  ix.KeyLength = length;
  ix.Duplicates = dups != 0;
  ix.Root = ix.File.RootPage;
}
void CloseIndex(IndexFile& ix) { Close(ix.File); }
void FlushIndex(IndexFile& ix) { WriteHeader(ix.File); }

void GetRec(DataFile& f, std::int32_t n, void* buffer) {
  if (!f.Os) RaiseFatal(103, f.Name, n);
  std::size_t got = 0;
  // The record number is widened to 64 bits before the multiplication, so that offsets past 2 GB
  // do not overflow.
  int code = f.Os->ReadAt(static_cast<std::uint64_t>(n) * f.RecordSize, buffer,
                          static_cast<std::size_t>(f.RecordSize), &got);
  if (code != 0 || got != static_cast<std::size_t>(f.RecordSize)) {
    RaiseFatal(code != 0 ? code : 100, f.Name, n);
  }
}
void PutRec(DataFile& f, std::int32_t n, const void* buffer) {
  if (!f.Os) RaiseFatal(103, f.Name, n);
  std::size_t put = 0;
  int code = f.Os->WriteAt(static_cast<std::uint64_t>(n) * f.RecordSize, buffer,
                           static_cast<std::size_t>(f.RecordSize), &put);
  if (code != 0) RaiseFatal(code, f.Name, n);
}
// Reuses the slot freed last, otherwise appends. After deleting 3 and then 5, the next adds get 5,
// then 3, then a new record at the end. The changed chain stays in memory until the header is
// written by a flush or close.
void AddRec(DataFile& f, std::int32_t& n, const void* buffer) {
  if (f.FreeHead != -1) {
    n = f.FreeHead;
    std::string old(static_cast<std::size_t>(f.RecordSize), '\0');
    // The link to the next free slot lies in the old record's first four bytes, so it must be read
    // before PutRec overwrites it.
    GetRec(f, n, old.data());
    std::memcpy(&f.FreeHead, old.data(), 4);
    --f.FreeCount;
  } else {
    n = f.RecordCount++;
  }
  PutRec(f, n, buffer);
}
// The record must be in use: freeing a slot twice would link the chain back into itself.
void DeleteRec(DataFile& f, std::int32_t n) {
  std::string rec(static_cast<std::size_t>(f.RecordSize), '\0');
  std::memcpy(rec.data(), &f.FreeHead, 4);
  PutRec(f, n, rec.data());
  f.FreeHead = n;
  ++f.FreeCount;
}
// The 1 is the header: a count of 6 with 2 free slots leaves 3 records in use.
std::int32_t UsedRecordCount(const DataFile& f) { return f.RecordCount - f.FreeCount - 1; }
std::int32_t FileRecordCount(const DataFile& f) { return f.RecordCount; }

}  // namespace keyed
