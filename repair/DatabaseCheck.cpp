#include "repair/DatabaseCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

#include "keyed/Keyed.h"
#include "keyed/KeyedFormat.h"
#include "keyed/NeverUsedSlots.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "platform/MemoryShortage.h"
#include "repair/BlockCopy.h"
#include "repair/EntrySorter.h"
#include "repair/FileImage.h"
#include "repair/FileRecords.h"
#include "repair/IndexRebuild.h"
#include "repair/KeyComparison.h"

namespace repair {

namespace {

std::string Num(long long n) { return std::to_string(n); }

bool IsSymbolicLink(const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string NotOursThroughLink(const std::string& name) {
  return name + ": a link to a file not of this database; not repaired";
}

std::string CannotRead(const std::string& name, int code) {
  const std::string why = WhyNotAFile(name);
  if (!why.empty()) return name + ": " + why + ", not a file of this database";
  return name + ": cannot be read (" + DescribeCode(code) + ")";
}

// What the check of a set in bounded memory holds, whatever the sizes of its
// files:
// - per record of the data file, three bits (in use, deleted, in the free
//   chain's sound part);
// - per page of an index file, two bits (reached in the tree, free);
// - one page a level of the tree being walked (the deepest tree the check
//   enters, keyed::detail::kMaxTreeHeight levels);
// - the read block of FileRecords for the data file and for the index
//   being walked;
// - the three sorters of the keys of the records in use, kSortMemoryBytes
//   each (beyond it their runs go to unnamed scratch files), then while
//   merging EntrySorter::kRunBufferBytes for each of at most
//   EntrySorter::kMostRunsMerged runs;
// - at most 40 problem lines a file and 20 differences and 20 notes an
//   index, each note naming at most 10 records.
constexpr std::size_t kSortMemoryBytes = std::size_t(16) << 20;

// The index's entries (when it could be read) compared with the keys of the
// records in use; what a rebuild needs to know of it besides those keys goes
// to `index.SharedKept`.
void CompareIndex(DatabaseCheck& check, IndexStatus& index, SortedKeys keys,
                  const std::function<void(const keyed::EntryConsumer&)>& walk) {
  const bool readable = index.Present && index.ReadCode == 0;
  std::vector<std::string> differences;
  KeyComparison comparison(*index.Layout, index.Name, check.DataName, std::move(keys),
                           readable ? &differences : nullptr, &check.DataNotes, &index.SharedKept);
  if (readable) walk([&comparison](const keyed::IndexEntry& entry) { comparison.Take(entry); });
  comparison.Finish();
  if (readable && index.ReadCode == 0) {
    index.Mismatch = !differences.empty();
    index.Problems.insert(index.Problems.end(), differences.begin(), differences.end());
  }
  index.NeedsRebuild = !index.Problems.empty();
}

// The problems of an index file, or why it cannot be read.
void NoteIndexFile(IndexStatus& index, int code, std::uint64_t size) {
  if (!index.Present) return;
  if (index.ReadCode == 0) index.ReadCode = code;
  if (index.ReadCode != 0) {
    index.File = {};
    index.Problems = {CannotRead(index.Name, index.ReadCode)};
    return;
  }
  index.HeaderOurs = size >= std::uint64_t(keyed::format::PageRecordSize(index.Layout->KeyLength)) &&
                     !index.File.PageSizeWrong;
  index.Problems = index.File.Problems;
}

std::string BackupName(const std::string& name, const std::string& stamp) {
  std::string base = name + kBackupMark + stamp;
  std::string candidate = base;
  for (int n = 2;; ++n) {
    std::string actual;
    if (platform::Files().Resolve(candidate, &actual) == platform::dos::kFileNotFound) {
      return candidate;
    }
    candidate = base + "-" + Num(n);
  }
}

// Copies the file's current bytes aside, in blocks, before it is changed.
// False when the change must not go on (the failure is in `result`); `verb`
// names the change in that message ("repaired", "rebuilt").
bool WriteBackup(const std::string& name, const RepairOptions& options, const char* verb, RepairResult* result) {
  if (options.BackupStamp.empty()) return true;
  std::string backup = BackupName(name, options.BackupStamp);
  // A link planted under the backup's name since it was chosen is replaced,
  // not written through.
  platform::FileReplacement replacement;
  std::uint64_t length = 0;
  int code = LengthOf(name, &length);
  bool readFailed = code != 0;
  if (code == 0) code = replacement.Begin(backup, platform::LinkRule::kReplaceLink);
  if (code == 0) code = CopyInBlocks(name, length, replacement.Output(), {}, &readFailed);
  if (code == 0) code = replacement.Commit();
  if (readFailed) {
    result->Failures.push_back(name + ": not " + verb + ", it cannot be read for a backup");
    return false;
  }
  if (code != 0) {
    result->Failures.push_back(name + ": not repaired, its backup " + backup +
                               " could not be written (" + DescribeCode(code) + ")");
    return false;
  }
  result->Backups.push_back(backup);
  return true;
}

// The free chain of the repaired data file: the part of the chain walked
// before any fault keeps its order (most recently deleted first) and so its
// links, then the deleted records outside it follow in record order. Only
// their links and the kept part's last link change, so the repair holds one
// bit a record (the check's sets), never a list of the chain.
class RepairedChain {
 public:
  explicit RepairedChain(const keyed::DataFileCheck& data) : data_(data) {}

  std::int32_t Head() const { return data_.ChainPrefix.empty() ? Outside(1) : data_.ChainPrefixFirst; }
  std::int32_t Length() const { return static_cast<std::int32_t>(data_.Deleted.size()); }
  // The first record from `from` on whose link the repair sets; -1 if none.
  std::int32_t NextChanged(std::int32_t from) const {
    const std::int32_t outside = Outside(from);
    const std::int32_t last = data_.ChainPrefixLast;
    if (last >= from && (outside == -1 || last < outside)) return last;
    return outside;
  }
  // The link the repair gives record `n`, one that NextChanged names.
  std::int32_t LinkOf(std::int32_t n) const { return Outside(n == data_.ChainPrefixLast ? 1 : n + 1); }

 private:
  // The first deleted record from `from` on that the kept part lacks; -1 if
  // none. The copy asks from ever later places, often the same answer
  // again: the last one is kept, so the file's bits are scanned once.
  std::int32_t Outside(std::int32_t from) const {
    if (from < askedFrom_ || (answer_ != -1 && from > answer_)) {
      answer_ = data_.Deleted.NextFromExcept(from, data_.ChainPrefix);
    }
    askedFrom_ = from;
    return answer_;
  }

  const keyed::DataFileCheck& data_;
  mutable std::int32_t askedFrom_ = INT32_MAX;  // nothing asked yet
  mutable std::int32_t answer_ = -1;
};

// The repaired data file's header record (`size` bytes).
void EncodeRepairedHeader(unsigned char* header, int size, const RepairedChain& chain) {
  std::fill(header, header + size, 0);
  keyed::format::EncodeFixed32(&header[0], chain.Head());
  keyed::format::EncodeFixed32(&header[4], chain.Length());
  keyed::format::EncodeFixed32(&header[8], 0);
  keyed::format::EncodeFixed16(&header[12], static_cast<std::int16_t>(size));
}

// Whole records only, and at least the header.
std::int32_t RepairedRecordCount(const DatabaseCheck& check) {
  return std::max<std::int32_t>(check.DataFile.RecordCount, 1);
}

// The repaired data file written into the file's replacement: the file
// copied in blocks (its holes kept) and cut to whole records, its header
// and each chain link set on the way.
int RewriteData(const DatabaseCheck& check) {
  const int size = check.Layout->RecordSize;
  const std::int32_t records = RepairedRecordCount(check);
  const RepairedChain chain(check.DataFile);
  std::vector<unsigned char> header(static_cast<std::size_t>(size));
  EncodeRepairedHeader(header.data(), size, chain);
  // The first record whose link ends after `from`, or -1.
  auto following = [&](std::uint64_t from) {
    const std::uint64_t containing = from / std::uint64_t(size);
    std::int32_t n = chain.NextChanged(static_cast<std::int32_t>(std::max<std::uint64_t>(containing, 1)));
    if (n != -1 && std::uint64_t(n) * size + 4 <= from) n = chain.NextChanged(n + 1);
    return n;
  };
  BlockPatch patch;
  patch.Apply = [&](std::uint64_t offset, unsigned char* bytes, std::size_t n) {
    for (std::uint64_t at = offset; at < std::min<std::uint64_t>(header.size(), offset + n); ++at) {
      bytes[at - offset] = header[at];
    }
    // A link may straddle two pieces (or a hole's edge): each gets its part.
    for (std::int32_t r = following(offset); r != -1 && std::uint64_t(r) * size < offset + n;
         r = chain.NextChanged(r + 1)) {
      const std::uint64_t link = std::uint64_t(r) * size;
      unsigned char encoded[4];
      keyed::format::EncodeFixed32(encoded, chain.LinkOf(r));
      for (std::uint64_t at = std::max(link, offset); at < std::min(link + 4, offset + n); ++at) {
        bytes[at - offset] = encoded[at - link];
      }
    }
  };
  patch.NextChange = [&](std::uint64_t from) {
    if (from < header.size()) return from;
    const std::int32_t r = following(from);
    return r == -1 ? UINT64_MAX : std::max(std::uint64_t(r) * size, from);
  };
  platform::FileReplacement replacement;
  int code = replacement.Begin(check.DataName, platform::LinkRule::kReplaceTarget);
  bool readFailed = false;
  if (code == 0) {
    code = CopyInBlocks(check.DataName, std::uint64_t(records) * size, replacement.Output(), patch, &readFailed);
  }
  if (code == 0) code = replacement.Commit();
  return code;
}

// The directory a file is in, for scratch space beside it.
std::string DirectoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// The index rebuilt from the records in use into the file's replacement:
// from the keys the check sorted, or sorted again with scratch files beside
// the replacement.
int RebuildIndex(const DatabaseCheck& check, const IndexStatus& index, const RepairOptions& options) {
  platform::FileReplacement replacement;
  int code = replacement.Begin(index.Name, platform::LinkRule::kReplaceTarget);
  if (code != 0) return code;
  IndexRebuildInput input;
  input.DataName = check.DataName;
  input.RecordSize = check.Layout->RecordSize;
  input.InUse = &check.DataFile.InUse;
  input.Layout = index.Layout;
  input.Kept = &index.SharedKept;
  input.Sorted = index.SortedKeys.get();
  input.ScratchDirectory = DirectoryOf(replacement.Target());
  input.MemoryBytes = options.SortMemoryBytes;
  code = WriteIndexFromRecords(input, replacement.Output());
  if (code == 0) code = replacement.Commit();
  return code;
}

}  // namespace

std::string LocalTimeText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, format, &local);
  return buffer;
}

std::string BackupStampNow() { return LocalTimeText("%Y%m%d-%H%M%S"); }

std::string DescribeCode(int code) {
  switch (code) {
    case platform::dos::kFileNotFound: return "error 2, file not found";
    case platform::dos::kPathNotFound: return "error 3, path not found";
    case platform::dos::kTooManyOpenFiles: return "error 4, too many open files";
    case platform::dos::kAccessDenied: return "error 5, access denied";
    case platform::dos::kNotEnoughMemory: return "error 8, not enough memory";
    case platform::dos::kDiskRead: return "error 100, disk read error";
    case platform::dos::kDiskWrite: return "error 101, disk write error or disk full";
    case platform::dos::kAmbiguousName: return "several files match the name in different cases";
    case platform::dos::kNotRegularFile: return "not a regular file";
    case platform::dos::kLinkRefused: return "a symbolic link that is not followed here";
    default: return "error " + Num(code);
  }
}

bool DatabaseCheck::Absent() const {
  if (DataPresent) return false;
  for (const IndexStatus& index : Indexes) {
    if (index.Present) return false;
  }
  return true;
}

bool DatabaseCheck::DataNeedsRepair() const {
  return DataPresent && DataReadCode == 0 &&
         (DataFile.HeaderWrong || DataFile.ChainWrong || DataFile.PartialTailBytes != 0);
}

bool DatabaseCheck::Clean() const { return Problems().empty(); }

std::vector<std::string> DatabaseCheck::Problems() const {
  std::vector<std::string> out;
  if (Absent()) return out;
  if (!DataPresent) {
    out.push_back(DataName + ": the data file is missing beside its index files");
  } else if (DataReadCode != 0) {
    out.push_back(CannotRead(DataName, DataReadCode));
  }
  out.insert(out.end(), DataFile.Problems.begin(), DataFile.Problems.end());
  out.insert(out.end(), DataNotes.begin(), DataNotes.end());
  for (const IndexStatus& index : Indexes) {
    out.insert(out.end(), index.Problems.begin(), index.Problems.end());
  }
  return out;
}

namespace {

// Where the sorters' scratch files go: beside the data, or in the
// temporary directory when the data's directory cannot be written (a check
// of a set on a read-only disk).
std::string ScratchDirectory() {
  if (access(".", W_OK) == 0) return ".";
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// The keys of the records in use, for each index, sorted: in memory when
// the set is small enough to hold, else in bounded memory.
std::array<std::unique_ptr<EntrySorter>, 3> SortKeys(DatabaseCheck& check, FileRecords& records) {
  std::array<std::unique_ptr<EntrySorter>, 3> sorters;
  const std::string scratch = ScratchDirectory();
  const std::size_t memory = check.DataStreamed ? kSortMemoryBytes : SIZE_MAX;
  for (auto& sorter : sorters) {
    sorter = std::make_unique<EntrySorter>(scratch, memory);
    sorter->Reserve(check.DataFile.InUse.size());
  }
  const int size = check.Layout->RecordSize;
  std::string key;
  for (std::int32_t n : check.DataFile.InUse) {
    const unsigned char* record = records.Record(n, size);
    for (std::size_t i = 0; i < sorters.size(); ++i) {
      records::AssignKeyOfRecord(*check.Indexes[i].Layout, record, key);
      sorters[i]->Add(key, n);
    }
  }
  for (auto& sorter : sorters) sorter->Finish();
  return sorters;
}

// Each index walked page by page (whatever its size), its entries merged in
// key order with the sorted keys of the records in use; those sorted in
// memory are kept for the rebuild of an index that needs one.
void CheckIndexes(DatabaseCheck& check, FileRecords* records, bool dataUsable) {
  std::array<std::unique_ptr<EntrySorter>, 3> sorters;
  if (dataUsable) {
    sorters = SortKeys(check, *records);
    if (records->Error() != 0) {
      check.DataReadCode = records->Error();
      check.DataFile = {};
      dataUsable = false;
    }
  }
  const std::int32_t dataRecords = dataUsable ? check.DataFile.RecordCount : keyed::kAnyDataRecord;
  for (std::size_t i = 0; i < check.Indexes.size(); ++i) {
    IndexStatus& index = check.Indexes[i];
    const records::IndexLayout& layout = *index.Layout;
    std::unique_ptr<FileRecords> pages;
    if (index.Present && index.ReadCode == 0) {
      pages = std::make_unique<FileRecords>(index.Name);
      index.ReadCode = pages->Error();
    }
    if (index.ReadCode != 0) NoteIndexFile(index, 0, 0);
    const auto walk = [&](const keyed::EntryConsumer& consumer) {
      index.File = keyed::CheckIndexFile(index.Name, *pages, layout.KeyLength, layout.Duplicates, dataRecords,
                                         consumer);
      NoteIndexFile(index, pages->Error(), pages->Size());
    };
    if (!dataUsable) {
      if (pages && index.ReadCode == 0) walk([](const keyed::IndexEntry&) {});
      continue;
    }
    EntrySorter& sorter = *sorters[i];
    CompareIndex(check, index, [&sorter](keyed::IndexEntry* entry) { return sorter.Next(entry); }, walk);
    if (sorter.Error() != 0) {
      index.Problems.push_back(index.Name + ": could not be compared with the records in use (" +
                               DescribeCode(sorter.Error()) + ")");
      index.NeedsRebuild = true;
    } else if (index.NeedsRebuild && !check.DataStreamed) {
      index.SortedKeys = std::move(sorters[i]);
    }
    sorters[i].reset();
  }
}

DatabaseCheck CheckOnce(const records::DatabaseLayout& layout, std::uint64_t wholeDataBytes) {
  DatabaseCheck check;
  check.Layout = &layout;
  int code = 0;
  check.DataName = ActualName(layout.DataFileName, &code);
  check.DataPresent = code != platform::dos::kFileNotFound;
  check.DataIsLink = check.DataPresent && IsSymbolicLink(check.DataName);
  std::unique_ptr<FileRecords> records;
  if (check.DataPresent) {
    check.DataReadCode = code;
    if (code == 0) {
      records = std::make_unique<FileRecords>(check.DataName);
      check.DataBytes = records->Size();
      check.DataReadCode = records->Error();
      check.DataStreamed = check.DataReadCode == 0 && check.DataBytes > wholeDataBytes;
      if (check.DataReadCode == 0) {
        check.DataFile = keyed::CheckDataFile(check.DataName, *records, layout.RecordSize);
        check.DataReadCode = records->Error();
      }
      if (check.DataReadCode != 0) check.DataFile = {};
    }
  }
  const bool dataUsable = check.DataPresent && check.DataReadCode == 0;
  for (std::size_t i = 0; i < layout.Indexes.size(); ++i) {
    IndexStatus& index = check.Indexes[i];
    index.Layout = &layout.Indexes[i];
    index.Name = ActualName(index.Layout->FileName, &code);
    index.Present = code != platform::dos::kFileNotFound;
    index.IsLink = index.Present && IsSymbolicLink(index.Name);
    if (index.Present) {
      index.ReadCode = code;
    } else if (check.DataPresent) {
      index.Problems.push_back(index.Name + ": the index file is missing");
    }
  }
  CheckIndexes(check, records.get(), dataUsable);
  return check;
}

}  // namespace

DatabaseCheck CheckDatabase(const records::DatabaseLayout& layout, std::uint64_t wholeDataBytes) {
  if (wholeDataBytes != 0) {
    platform::ShortageAnsweredHere answered;
    try {
      return CheckOnce(layout, wholeDataBytes);
    } catch (const std::bad_alloc&) {
      // More than the memory there is: in blocks after all.
    } catch (const std::length_error&) {
    }
  }
  return CheckOnce(layout, 0);
}

std::vector<std::string> RemoveStaleTemporaries(const records::DatabaseLayout& layout) {
  std::vector<std::string> names{layout.DataFileName};
  for (const records::IndexLayout& index : layout.Indexes) names.push_back(index.FileName);
  std::vector<std::string> removed;
  for (const std::string& name : names) {
    std::vector<std::string> temporaries = platform::TemporariesOf(name);
    // A backup's copy being written when the repair was killed (as large
    // as the file it copies).
    for (std::string& backup : platform::TemporariesOfNamesStartingWith(name + kBackupMark)) {
      temporaries.push_back(std::move(backup));
    }
    for (const std::string& temporary : temporaries) {
      if (platform::Files().Remove(temporary) == platform::dos::kOk) removed.push_back(temporary);
    }
  }
  return removed;
}

RepairResult RepairDatabase(const DatabaseCheck& check, const RepairOptions& options) {
  RepairResult result;
  if (check.Absent()) return result;
  if (!check.DataPresent || check.DataReadCode != 0) {
    result.Failures.push_back(check.DataName +
                              ": without a readable data file nothing can be rebuilt");
    return result;
  }
  if (check.DataNeedsRepair()) {
    if (check.DataIsLink && (check.DataFile.RecordSizeWrong || check.DataFile.RecordCount == 0)) {
      result.Failures.push_back(NotOursThroughLink(check.DataName));
      return result;
    }
    if (check.DataFile.RecordSizeWrong && !options.FixRecordSize) {
      result.Failures.push_back(check.DataName +
                                ": not repaired, its header names another record size");
      return result;
    }
    if (!WriteBackup(check.DataName, options, "repaired", &result)) return result;
    const int code = RewriteData(check);
    if (code != 0) {
      result.Failures.push_back(check.DataName + ": could not be repaired (" + DescribeCode(code) +
                                "); it is unchanged");
      return result;
    }
    if (check.DataFile.ChainWrong) {
      result.ChainRebuilt = true;
      result.Notices.push_back(check.DataName + ": free chain rebuilt from the in-use markers");
    } else if (check.DataFile.HeaderWrong) {
      result.HeaderCorrected = true;
      result.Notices.push_back(check.DataName + ": header corrected");
    }
    if (check.DataFile.PartialTailBytes != 0) {
      result.PartialRecordBytes = check.DataFile.PartialTailBytes;
      result.Notices.push_back(check.DataName + ": a partial last record of " +
                               Num(check.DataFile.PartialTailBytes) + " bytes was removed");
    }
  }
  for (const IndexStatus& index : check.Indexes) {
    if (!index.NeedsRebuild) continue;
    if (index.IsLink && !index.HeaderOurs) {
      result.Failures.push_back(NotOursThroughLink(index.Name));
      continue;
    }
    if (index.Present) {
      if (index.ReadCode == 0) {
        if (!WriteBackup(index.Name, options, "rebuilt", &result)) continue;
      } else if (!options.BackupStamp.empty()) {
        result.Failures.push_back(index.Name + ": not rebuilt, it cannot be read for a backup");
        continue;
      }
    }
    const int code = RebuildIndex(check, index, options);
    if (code != 0) {
      result.Failures.push_back(index.Name + ": could not be rebuilt (" + DescribeCode(code) +
                                "); it is unchanged");
      continue;
    }
    ++result.IndexesRebuilt;
    if (!index.Present) {
      result.Notices.push_back(index.Name + " was missing and has been rebuilt from the data file");
    } else if (index.File.Problems.empty() && index.ReadCode == 0) {
      result.Notices.push_back(index.Name + " did not match the records; rebuilt from the data file");
    } else {
      result.Notices.push_back(index.Name + " was damaged; rebuilt from the data file");
    }
  }
  return result;
}

int CutNeverUsedSlots(const records::DatabaseLayout& layout) {
  int code = 0;
  const std::string actual = ActualName(layout.DataFileName, &code);
  if (code == platform::dos::kFileNotFound) return 0;
  std::unique_ptr<platform::File> file;
  if (code == 0) code = platform::Files().Open(actual, platform::OpenMode::kReadWrite, &file);
  if (code != 0) return code;
  std::uint64_t cut = 0;
  code = keyed::CutNeverUsedTail(*file, layout.RecordSize, &cut);
  if (code == 0 && cut != 0) code = file->Sync();
  const int closeCode = file->Close();
  return code != 0 ? code : closeCode;
}

}  // namespace repair
