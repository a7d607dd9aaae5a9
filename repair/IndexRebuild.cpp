#include "repair/IndexRebuild.h"

#include <memory>
#include <optional>
#include <vector>

#include "keyed/KeyedFormat.h"
#include "platform/FileReplace.h"
#include "repair/EntrySorter.h"
#include "repair/FileRecords.h"
#include "repair/IndexBuilder.h"

namespace repair {

namespace {

// Pages gathered into writes of about a megabyte: they come in file order,
// the header (page 0) last.
class PageWriter {
 public:
  PageWriter(platform::File& out, int pageSize) : out_(out), pageSize_(pageSize) {}

  int Write(std::int32_t page, const unsigned char* bytes) {
    if (page == 0) {
      const int code = Flush();
      return code != 0 ? code : platform::WriteAllAt(out_, 0, bytes, pageSize_);
    }
    if (buffer_.empty()) first_ = page;
    buffer_.insert(buffer_.end(), bytes, bytes + pageSize_);
    return buffer_.size() >= kFlushBytes ? Flush() : 0;
  }

 private:
  static constexpr std::size_t kFlushBytes = std::size_t(1) << 20;

  int Flush() {
    const int code = platform::WriteAllAt(out_, std::uint64_t(first_) * pageSize_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return code;
  }

  platform::File& out_;
  const int pageSize_;
  std::int32_t first_ = 0;
  std::vector<unsigned char> buffer_;
};

// The sorted entries with one per key for an index without duplicates: the
// record filed for a key several records have is the kept one, else the
// lowest (the rule by which the check chose what the index should hold).
class FiledEntries {
 public:
  FiledEntries(EntrySorter& sorter, const std::map<std::string, std::int32_t>* kept)
      : sorter_(sorter), kept_(kept) {
    pending_ = sorter_.Next(&next_);
  }

  bool Next(keyed::IndexEntry* entry) {
    if (!pending_) return false;
    *entry = next_;
    std::int32_t kept = 0;  // no record is 0
    if (kept_ != nullptr) {
      const auto it = kept_->find(entry->Key);
      if (it != kept_->end()) kept = it->second;
    }
    while ((pending_ = sorter_.Next(&next_)) && next_.Key == entry->Key) {
      if (next_.Record == kept) entry->Record = kept;
    }
    return sorter_.Error() == 0;
  }

 private:
  EntrySorter& sorter_;
  const std::map<std::string, std::int32_t>* kept_;
  keyed::IndexEntry next_;
  bool pending_ = false;
};

// The keys of the records in use for the input's index, read in blocks and
// sorted.
int SortKeysOfRecords(const IndexRebuildInput& input, EntrySorter* sorter) {
  FileRecords records(input.DataName);
  sorter->Reserve(input.InUse->size());
  std::string key;
  for (std::int32_t n : *input.InUse) {
    const unsigned char* record = records.Record(n, input.RecordSize);
    if (records.Error() != 0) return records.Error();
    records::AssignKeyOfRecord(*input.Layout, record, key);
    sorter->Add(key, n);
  }
  if (records.Error() != 0) return records.Error();
  return sorter->Finish();
}

}  // namespace

int WriteIndexFromRecords(const IndexRebuildInput& input, platform::File& out) {
  const records::IndexLayout& layout = *input.Layout;
  std::unique_ptr<EntrySorter> own;
  EntrySorter* sorter = input.Sorted;
  if (sorter == nullptr) {
    own = std::make_unique<EntrySorter>(input.ScratchDirectory, input.MemoryBytes);
    sorter = own.get();
    if (const int code = SortKeysOfRecords(input, sorter); code != 0) return code;
  } else {
    sorter->Rewind();
  }

  std::uint64_t count = sorter->Count();
  if (!layout.Duplicates) {  // one entry per key: counted in a first reading
    count = 0;
    FiledEntries counting(*sorter, nullptr);
    keyed::IndexEntry entry;
    while (counting.Next(&entry)) ++count;
    if (sorter->Error() != 0) return sorter->Error();
    sorter->Rewind();
  }
  std::optional<FiledEntries> filed;
  if (!layout.Duplicates) filed.emplace(*sorter, input.Kept);
  const EntrySource next = [&](keyed::IndexEntry* e) { return filed ? filed->Next(e) : sorter->Next(e); };
  PageWriter writer(out, keyed::format::PageRecordSize(layout.KeyLength));
  const int code = BuildIndex(count, layout.KeyLength, next, [&writer](std::int32_t page, const unsigned char* bytes) {
    return writer.Write(page, bytes);
  });
  return sorter->Error() != 0 ? sorter->Error() : code;
}

}  // namespace repair
