#include "repair/DatabaseCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>

#include "keyed/Keyed.h"
#include "keyed/KeyedFormat.h"
#include "keyed/NeverUsedSlots.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "repair/FileRecords.h"
#include "repair/IndexBuilder.h"

namespace repair {

namespace {

std::string Num(long long n) { return std::to_string(n); }

// Lists in the problem lines are capped, however many records share a key.
constexpr std::size_t kMostSharedKeyNotes = 20;
constexpr std::size_t kMostRecordsNamed = 10;

// Keys of the records in use for one index, sorted. Without duplicates only
// one record per key can be filed: the one the index already holds when it
// holds one of them, else the lowest record; the others are noted.
std::vector<keyed::IndexEntry> ExpectedEntries(const DatabaseCheck& check,
                                               const records::IndexLayout& index,
                                               const std::vector<keyed::IndexEntry>& actual,
                                               std::vector<std::string>* notes) {
  std::vector<keyed::IndexEntry> expected;
  expected.reserve(check.DataFile.InUse.size());
  for (std::int32_t n : check.DataFile.InUse) {
    const unsigned char* record = &check.Data[static_cast<std::size_t>(n) * check.Layout->RecordSize];
    expected.push_back({records::KeyOfRecord(index, record), n});
  }
  keyed::SortEntries(&expected);
  if (index.Duplicates) return expected;

  std::map<std::string, std::int32_t> held;
  for (const keyed::IndexEntry& e : actual) held.emplace(e.Key, e.Record);
  std::vector<keyed::IndexEntry> unique;
  std::size_t sharedKeys = 0;
  for (std::size_t i = 0; i < expected.size();) {
    std::size_t j = i;
    while (j < expected.size() && expected[j].Key == expected[i].Key) ++j;
    keyed::IndexEntry chosen = expected[i];
    if (j - i > 1) {
      auto it = held.find(chosen.Key);
      for (std::size_t k = i; k < j; ++k) {
        if (it != held.end() && expected[k].Record == it->second) chosen = expected[k];
      }
      ++sharedKeys;
      if (sharedKeys <= kMostSharedKeyNotes) {
        std::string records;
        for (std::size_t k = i; k < j && k < i + kMostRecordsNamed; ++k) {
          records += (k == i ? "" : ", ") + Num(expected[k].Record);
        }
        if (j - i > kMostRecordsNamed) records += " and " + Num(j - i - kMostRecordsNamed) + " more";
        notes->push_back(check.DataName + ": records " + records + " have the same key " +
                         keyed::ShowKey(chosen.Key) + ", which " + index.FileName +
                         " can file only once (for record " + Num(chosen.Record) + ")");
      }
    }
    unique.push_back(chosen);
    i = j;
  }
  if (sharedKeys > kMostSharedKeyNotes) {
    notes->push_back(check.DataName + ": ... and " + Num(sharedKeys - kMostSharedKeyNotes) +
                     " more keys that several records have, which " + index.FileName +
                     " can file only once");
  }
  return unique;
}

// One index compared with a data file read in blocks, record by record.
struct StreamedIndex {
  IndexStatus* Index = nullptr;
  std::vector<bool> Seen;  // records the index holds under their own key
  // Without duplicates: the key each held record is filed under, and the
  // other records in use that have it (at most kMostRecordsNamed named).
  struct Shared {
    std::int32_t Held = 0;
    std::vector<std::int32_t> Others;
    std::size_t OtherCount = 0;
  };
  std::map<std::string, Shared> Held;
  std::vector<std::string> Differences;
  std::unique_ptr<keyed::ProblemList> Problems;
};

// The streamed counterpart of ExpectedEntries and CompareEntries: each entry
// of an index must name a record in use, once, under the key derived from
// that record (read where it lies); then, in one pass over the records in
// use for all indexes, a record an index does not hold is lacking, unless
// the index allows no duplicates and holds its key for another record (a
// key shared, noted as the whole check notes it).
void CompareWithRecords(DatabaseCheck& check, keyed::RecordSource& records) {
  const int size = check.Layout->RecordSize;
  const std::int32_t count = check.DataFile.RecordCount;
  std::vector<bool> inUse(count, false);
  for (std::int32_t n : check.DataFile.InUse) inUse[n] = true;
  std::vector<StreamedIndex> streamed;
  streamed.reserve(check.Indexes.size());  // each Problems points into its own Differences
  for (IndexStatus& index : check.Indexes) {
    if (!index.Present || index.ReadCode != 0) continue;
    StreamedIndex& s = streamed.emplace_back();
    s.Index = &index;
    s.Seen.assign(count, false);
    s.Problems = std::make_unique<keyed::ProblemList>(&s.Differences, 20);
    for (const keyed::IndexEntry& e : index.File.Entries) {
      if (e.Record >= 1 && e.Record < count && inUse[e.Record] && !s.Seen[e.Record] &&
          records::KeyOfRecord(*index.Layout, records.Record(e.Record, size)) == e.Key) {
        s.Seen[e.Record] = true;
        if (!index.Layout->Duplicates) s.Held[e.Key].Held = e.Record;
        continue;
      }
      s.Problems->Add(index.Name + ": holds key " + keyed::ShowKey(e.Key) + " for record " + Num(e.Record) +
                      ", which no record in use has");
    }
  }
  for (std::int32_t n : check.DataFile.InUse) {
    const unsigned char* record = nullptr;
    for (StreamedIndex& s : streamed) {
      if (s.Seen[n]) continue;
      const records::IndexLayout& layout = *s.Index->Layout;
      const bool mayShare = !layout.Duplicates && !s.Held.empty();
      if (!mayShare && !s.Problems->Listing()) {
        s.Problems->Add("");  // counted, not listed
        continue;
      }
      if (record == nullptr) record = records.Record(n, size);
      const std::string key = records::KeyOfRecord(layout, record);
      auto held = mayShare ? s.Held.find(key) : s.Held.end();
      if (held != s.Held.end()) {
        if (held->second.Others.size() < kMostRecordsNamed) held->second.Others.push_back(n);
        ++held->second.OtherCount;
        continue;
      }
      s.Problems->Add(s.Index->Name + ": lacks key " + keyed::ShowKey(key) + " of record " + Num(n));
    }
  }
  for (StreamedIndex& s : streamed) {
    s.Problems.reset();  // adds the count of the differences left out
    IndexStatus& index = *s.Index;
    std::size_t sharedKeys = 0;
    for (const auto& [key, shared] : s.Held) {
      if (shared.OtherCount == 0) continue;
      if (++sharedKeys > kMostSharedKeyNotes) continue;
      std::vector<std::int32_t> first = shared.Others;
      first.insert(std::lower_bound(first.begin(), first.end(), shared.Held), shared.Held);
      if (first.size() > kMostRecordsNamed) first.resize(kMostRecordsNamed);
      std::string named;
      for (std::int32_t n : first) named += (named.empty() ? "" : ", ") + Num(n);
      const std::size_t all = shared.OtherCount + 1;
      if (all > kMostRecordsNamed) named += " and " + Num(all - kMostRecordsNamed) + " more";
      check.DataNotes.push_back(check.DataName + ": records " + named + " have the same key " +
                                keyed::ShowKey(key) + ", which " + index.Layout->FileName +
                                " can file only once (for record " + Num(shared.Held) + ")");
    }
    if (sharedKeys > kMostSharedKeyNotes) {
      check.DataNotes.push_back(check.DataName + ": ... and " + Num(sharedKeys - kMostSharedKeyNotes) +
                                " more keys that several records have, which " + index.Layout->FileName +
                                " can file only once");
    }
    index.Mismatch = !s.Differences.empty();
    index.Problems.insert(index.Problems.end(), s.Differences.begin(), s.Differences.end());
    index.NeedsRebuild = !index.Problems.empty();
  }
}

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

std::string BackupName(const std::string& name, const std::string& stamp) {
  std::string base = name + ".bak-" + stamp;
  std::string candidate = base;
  for (int n = 2;; ++n) {
    std::string actual;
    if (platform::Files().Resolve(candidate, &actual) == platform::dos::kFileNotFound) {
      return candidate;
    }
    candidate = base + "-" + Num(n);
  }
}

// Copies the file's current bytes aside before it is changed.
bool WriteBackup(const std::string& name, const Bytes& bytes, const RepairOptions& options,
                 RepairResult* result) {
  if (options.BackupStamp.empty()) return true;
  std::string backup = BackupName(name, options.BackupStamp);
  // A link planted under the backup's name since it was chosen is replaced,
  // not written through.
  int code = platform::ReplaceFile(backup, platform::LinkRule::kReplaceLink, bytes.data(), bytes.size());
  if (code != 0) {
    result->Failures.push_back(name + ": not repaired, its backup " + backup +
                               " could not be written (" + DescribeCode(code) + ")");
    return false;
  }
  result->Backups.push_back(backup);
  return true;
}

Bytes RepairedDataImage(const DatabaseCheck& check) {
  const int size = check.Layout->RecordSize;
  Bytes image = check.Data;
  const std::int32_t records = std::max<std::int32_t>(check.DataFile.RecordCount, 1);
  image.resize(static_cast<std::size_t>(records) * size, 0);
  // The chain keeps the order of its sound part (most recently deleted
  // first), then takes the unchained deleted records in record order.
  std::vector<std::int32_t> chain = check.DataFile.ValidChainPrefix;
  std::vector<bool> chained(records, false);
  for (std::int32_t n : chain) chained[n] = true;
  for (std::int32_t n : check.DataFile.Deleted) {
    if (!chained[n]) chain.push_back(n);
  }
  for (std::size_t i = 0; i < chain.size(); ++i) {
    std::int32_t next = i + 1 < chain.size() ? chain[i + 1] : -1;
    keyed::format::EncodeFixed32(&image[static_cast<std::size_t>(chain[i]) * size], next);
  }
  std::fill(image.begin(), image.begin() + size, 0);
  keyed::format::EncodeFixed32(&image[0], chain.empty() ? -1 : chain[0]);
  keyed::format::EncodeFixed32(&image[4], static_cast<std::int32_t>(chain.size()));
  keyed::format::EncodeFixed32(&image[8], 0);
  keyed::format::EncodeFixed16(&image[12], static_cast<std::int16_t>(size));
  return image;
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
      check.DataStreamed = records->Error() == 0 && check.DataBytes > wholeDataBytes;
      if (!check.DataStreamed) {
        check.DataReadCode = records->ReadAll(&check.Data);
        records.reset();
        // More than the memory there is: read in blocks after all.
        if (check.DataReadCode == platform::dos::kNotEnoughMemory) {
          Bytes().swap(check.Data);
          records = std::make_unique<FileRecords>(check.DataName);
          check.DataReadCode = records->Error();
          check.DataStreamed = check.DataReadCode == 0;
        }
      }
      if (check.DataStreamed) {
        check.DataFile = keyed::CheckDataFile(check.DataName, *records, layout.RecordSize);
        check.DataReadCode = records->Error();
      } else if (check.DataReadCode == 0) {
        check.DataFile = keyed::CheckDataFile(check.DataName, check.Data, layout.RecordSize);
      }
      if (check.DataReadCode != 0) check.DataFile = {};
    }
  }
  const bool dataUsable = check.DataPresent && check.DataReadCode == 0;
  for (std::size_t i = 0; i < layout.Indexes.size(); ++i) {
    const records::IndexLayout& indexLayout = layout.Indexes[i];
    IndexStatus& index = check.Indexes[i];
    index.Layout = &indexLayout;
    index.Name = ActualName(indexLayout.FileName, &code);
    index.Present = code != platform::dos::kFileNotFound;
    index.IsLink = index.Present && IsSymbolicLink(index.Name);
    Bytes bytes;
    if (index.Present) {
      index.ReadCode = code != 0 ? code : ReadWholeFile(index.Name, &bytes);
    }
    if (!index.Present) {
      if (check.DataPresent) {
        index.Problems.push_back(index.Name + ": the index file is missing");
      }
    } else if (index.ReadCode != 0) {
      index.Problems.push_back(CannotRead(index.Name, index.ReadCode));
    } else {
      index.HeaderOurs = bytes.size() >= std::size_t(keyed::format::PageRecordSize(indexLayout.KeyLength));
      index.File = keyed::CheckIndexFile(index.Name, bytes, indexLayout.KeyLength, indexLayout.Duplicates,
                                  dataUsable ? check.DataFile.RecordCount : keyed::kAnyDataRecord);
      index.Problems = index.File.Problems;
      index.HeaderOurs = index.HeaderOurs && !index.File.PageSizeWrong;
    }
    if (!dataUsable || check.DataStreamed) continue;
    index.Expected = ExpectedEntries(check, indexLayout, index.File.Entries, &check.DataNotes);
    if (index.Present && index.ReadCode == 0) {
      std::vector<std::string> differences =
          keyed::CompareEntries(index.Name, index.File.Entries, index.Expected);
      index.Mismatch = !differences.empty();
      index.Problems.insert(index.Problems.end(), differences.begin(), differences.end());
    }
    index.NeedsRebuild = !index.Problems.empty();
  }
  if (dataUsable && check.DataStreamed) {
    for (IndexStatus& index : check.Indexes) index.NeedsRebuild = !index.Problems.empty();
    CompareWithRecords(check, *records);
    if (records->Error() != 0) {
      check.DataReadCode = records->Error();
      check.DataFile = {};
    }
  }
  return check;
}

}  // namespace

DatabaseCheck CheckDatabase(const records::DatabaseLayout& layout, std::uint64_t wholeDataBytes) {
  if (wholeDataBytes != 0) {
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
    for (const std::string& temporary : platform::TemporariesOf(name)) {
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
  if (check.DataStreamed) {
    // One line of the entry program's last screen row.
    result.Failures.push_back(check.DataName + ": not repaired, too large to repair (" +
                              Num(static_cast<long long>(check.DataBytes)) + " bytes)");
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
    Bytes image = RepairedDataImage(check);
    if (!WriteBackup(check.DataName, check.Data, options, &result)) return result;
    int code = ReplaceFileAtomically(check.DataName, image);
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
      Bytes old;
      if (index.ReadCode == 0 && ReadWholeFile(index.Name, &old) == 0) {
        if (!WriteBackup(index.Name, old, options, &result)) continue;
      } else if (!options.BackupStamp.empty()) {
        result.Failures.push_back(index.Name + ": not rebuilt, it cannot be read for a backup");
        continue;
      }
    }
    Bytes image = BuildIndexImage(index.Expected, index.Layout->KeyLength);
    int code = ReplaceFileAtomically(index.Name, image);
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
