/*
 * Checks data files and index files record by record and reports what does not fit as lines of
 * text, going on after a problem where the rest can still be read. A data file's free chain is
 * compared with the deletion marks of its records. An index has its free chain walked first and
 * then its tree in key order, with the entries handed to a consumer as they are met. Both checks
 * read through RecordSource, and the functions that take a file name load the whole file and check
 * it from memory. CompareIndexWith also sorts the entries found and merges them with the expected
 * ones.
 */
#include "keyed/Verify.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstring>

#include "keyed/Keyed.h"
#include "keyed/KeyedFormat.h"
#include "keyed/NeverUsedSlots.h"
#include "keyed/TreeWalk.h"
#include "platform/Files.h"

namespace keyed {

namespace {

std::string Num(long long n) { return std::to_string(n); }

const unsigned char* RecordAt(const FileBytes& bytes, int recordSize, std::int32_t n) {
  // The product is formed in size_t, since record number times record size can exceed 32 bits. The
  // range is not tested here; the caller keeps n inside the file.
  return &bytes[static_cast<std::size_t>(n) * static_cast<std::size_t>(recordSize)];
}

class BytesSource : public RecordSource {
 public:
  explicit BytesSource(const FileBytes& bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  const unsigned char* Record(std::int32_t n, int recordSize) override { return RecordAt(bytes_, recordSize, n); }

 private:
  // Held by reference, so the bytes must outlive the source.
  const FileBytes& bytes_;
};

// The header of record 0; the caller has made sure the file holds a whole
// record of `recordSize` >= 14 bytes.
struct Header {
  format::Header Fields;
  bool PaddingZero = true;
};

Header ReadHeader(const unsigned char* record, int recordSize) {
  Header h;
  h.Fields = format::DecodeHeader(record);
  // When recordSize equals kHeaderBytes the range is empty and counts as zero.
  h.PaddingZero = std::all_of(record + format::kHeaderBytes, record + recordSize,
                              [](unsigned char b) { return b == 0; });
  return h;
}

// Walks a free chain whose links are the first 4 bytes of each member,
// marking each in `members` (one bit a record, also what finds a circle) and
// giving the last in `last` when it is given. `inUse` (may be empty) tells
// which records may not be in the chain.
struct ChainWalk {
  std::int32_t Length = 0;
  bool Broken = false;
};

ChainWalk WalkFreeChain(const std::string& name, const char* what, RecordSource& records, int recordSize,
                        std::int32_t recordCount, std::int32_t head, const RecordSet& inUse, RecordSet& members,
                        std::int32_t* last, ProblemList& problems) {
  ChainWalk walk;
  std::int32_t current = head;
  // A link of -1 ends the chain. A member is inserted once at most, so even a damaged chain ends
  // within recordCount - 1 steps.
  while (current != -1) {
    // The range test comes first, because the sets and the record read below need a number inside
    // the file. It also catches a link of 0, the header record.
    if (current < 1 || current >= recordCount) {
      problems.Add(name + ": the free chain links to " + what + " " + Num(current) + ", outside the file (" +
                   what + "s 1 to " + Num(recordCount - 1) + ")");
      walk.Broken = true;
      break;
    }
    // A chain 3, 7, 3 is reported at the second 3 with Length 2, and `members` keeps 3 and 7.
    if (members.Contains(current)) {
      problems.Add(name + ": the free chain runs in a circle at " + what + " " + Num(current));
      walk.Broken = true;
      break;
    }
    if (inUse.Contains(current)) {
      problems.Add(name + ": the free chain reaches " + what + " " + Num(current) +
                   ", which is in use (the next add would overwrite it)");
      walk.Broken = true;
      break;
    }
    members.Insert(current);
    // Set for accepted members, so after a broken walk it still names the last good one.
    if (last != nullptr) *last = current;
    ++walk.Length;
    current = format::DecodeFixed32(records.Record(current, recordSize));
  }
  return walk;
}

// The tree of an index, walked from the root in key order with every link
// checked. It holds one page a level (a level deeper than a sound index can
// be is not entered) and two bits a page.
class TreeCheck {
 public:
  TreeCheck(const std::string& name, RecordSource& pages, std::int32_t pageCount, int keyLength,
            bool duplicates, std::int32_t dataRecordCount, std::int32_t root, const RecordSet& free, IndexFileCheck& check,
            ProblemList& problems, const EntryConsumer& consumer)
      : name_(name), pages_(pages), keyLength_(keyLength), pageSize_(format::PageRecordSize(keyLength)),
        duplicates_(duplicates), dataRecordCount_(dataRecordCount), root_(root), free_(free),
        reached_(pageCount),
        levels_(detail::kMaxTreeHeight, std::vector<unsigned char>(pageSize_)), check_(check),
        problems_(problems), consumer_(consumer) {}

  // Recursion starts at the root with depth 1. An early return leaves the pages below unvisited,
  // so CheckIndexFile may list those as well, as being in neither the tree nor the free chain.
  void Visit(std::int32_t page, int depth) {
    // Deeper than any sound index reaches: a damaged (looping) file.
    if (depth > detail::kMaxTreeHeight) {
      problems_.Add(name_ + ": the tree is deeper than " + Num(detail::kMaxTreeHeight) + " levels at page " +
                    Num(page));
      return;
    }
    if (page < 1 || page >= PageCount()) {
      problems_.Add(name_ + ": a child link names page " + Num(page) + ", outside the file");
      return;
    }
    if (free_.Contains(page)) {
      problems_.Add(name_ + ": page " + Num(page) + " is both in the tree and in the free chain");
      return;
    }
    if (reached_.Contains(page)) {
      problems_.Add(name_ + ": page " + Num(page) + " is reached twice in the tree");
      return;
    }
    // Marked before the children are visited, so a link back to an ancestor is caught as a second
    // visit instead of being followed.
    reached_.Insert(page);
    unsigned char* p = levels_[static_cast<std::size_t>(depth - 1)].data();
    // The loop below goes on reading this page after its children have asked the source for
    // others, so it works on a copy kept for this depth.
    std::memcpy(p, pages_.Record(page, pageSize_), static_cast<std::size_t>(pageSize_));
    // The count is a single byte and can claim up to 255, so it is bounded before item offsets are
    // computed from it.
    const int items = p[format::kPageItemCountAt];
    if (items > format::kPageItems) {
      problems_.Add(name_ + ": page " + Num(page) + " claims " + Num(items) + " items; a page holds at most " +
                    Num(format::kPageItems));
      return;
    }
    // Too few items is reported without stopping: the links present can still be followed and the
    // entries still checked.
    if (page == root_ && items == 0) {
      problems_.Add(name_ + ": the root page " + Num(page) + " holds no item");
    } else if (page != root_ && items < format::kMinPageItems) {
      problems_.Add(name_ + ": page " + Num(page) + " holds " + Num(items) +
                    " items; a page other than the root needs at least " + Num(format::kMinPageItems));
    }
    // A page of n items has n + 1 links. With three items, four zero links make a leaf, none makes
    // an internal page, and one to three mean damage.
    int zeroLinks = Child(p, 0) == 0 ? 1 : 0;
    for (int k = 1; k <= items; ++k) zeroLinks += Child(p, k) == 0 ? 1 : 0;
    const bool leaf = zeroLinks == items + 1;
    if (!leaf && zeroLinks != 0) {
      problems_.Add(name_ + ": page " + Num(page) + " mixes child links with empty ones");
      return;
    }
    if (leaf) {
      // The first leaf met sets the depth that later leaves are compared with.
      if (leafDepth_ == 0) {
        leafDepth_ = depth;
      } else if (depth != leafDepth_) {
        problems_.Add(name_ + ": page " + Num(page) + " is a leaf at depth " + Num(depth) +
                      " while other leaves are at depth " + Num(leafDepth_));
      }
    }
    // LeftChild, item 1, its right child, item 2 and so on is key order, which lets Emit check the
    // order against the previous entry alone.
    if (!leaf) Visit(Child(p, 0), depth + 1);
    for (int item = 1; item <= items; ++item) {
      Emit(page, p, item);
      if (!leaf) Visit(Child(p, item), depth + 1);
    }
    check_.Depth = std::max(check_.Depth, depth);
  }

  std::int32_t PageCount() const { return reached_.Capacity(); }
  const RecordSet& Reached() const { return reached_; }

 private:
  // LeftChild for k = 0, else the RightChild of item k.
  std::int32_t Child(const unsigned char* p, int k) const {
    return format::DecodeFixed32(k == 0 ? p + format::kPageLeftChildAt
                                        : p + format::ItemOffset(k, keyLength_) + format::kItemRightChildAt);
  }

  void Emit(std::int32_t page, const unsigned char* p, int item) {
    const unsigned char* at = p + format::ItemOffset(item, keyLength_);
    entry_.Record = format::DecodeFixed32(at + format::kItemDataRecordAt);
    int length = at[format::kItemKeyLengthAt];
    // An excessive length is reported and then cut to the index's key length, so the copy below
    // stays within the item's key space.
    if (length > keyLength_) {
      problems_.Add(name_ + ": page " + Num(page) + " item " + Num(item) + " has key length " + Num(length) +
                    ", above " + Num(keyLength_));
      length = keyLength_;
    }
    entry_.Key.assign(reinterpret_cast<const char*>(at + format::kItemKeyAt), static_cast<std::size_t>(length));
    if (entry_.Record < 1 || entry_.Record >= dataRecordCount_) {
      problems_.Add(name_ + ": page " + Num(page) + " item " + Num(item) + " names record " + Num(entry_.Record) +
                    ", outside the data file");
      // Numbers below 1 are reported but not collected. In both cases the entry still counts and
      // still reaches the consumer.
      if (entry_.Record >= dataRecordCount_) NoteBeyond(entry_.Record);
    }
    // `previous_` holds an entry only after the first one has been counted.
    if (check_.Keys != 0) {
      const int c = format::CompareKeyText(previous_.Key, entry_.Key);
      // With duplicates, equal keys must have rising record numbers, so the same key and record
      // twice is still out of order. Without them, an equal key is itself an error.
      const bool ordered = c < 0 || (duplicates_ && c == 0 && previous_.Record < entry_.Record);
      if (!ordered) {
        problems_.Add(name_ + ": keys out of order at page " + Num(page) + " item " + Num(item) + ": " +
                      ShowKey(entry_.Key) + " (record " + Num(entry_.Record) + ") after " +
                      ShowKey(previous_.Key) + " (record " + Num(previous_.Record) + ")");
      }
    }
    ++check_.Keys;
    consumer_(entry_);
    // The swap reuses the strings' storage and must follow the consumer call. The entry passed is
    // overwritten later, so a consumer that keeps it has to copy it.
    std::swap(previous_, entry_);
  }

  void NoteBeyond(std::int32_t record) {
    std::vector<std::int32_t>& beyond = check_.RecordsBeyond;
    // Drops a direct repeat cheaply; other repeats go when the list is sorted.
    if (!beyond.empty() && beyond.back() == record) return;
    beyond.push_back(record);
    // The list may grow to twice the limit before it is cut to the lowest distinct numbers, which
    // bounds memory without sorting at each addition. With a limit of 3, the six numbers 9 4 9 7 5
    // 8 become 4 5 7. A number dropped here could not be among the lowest at the end, since enough
    // lower ones are kept.
    if (beyond.size() < 2 * kMostRecordsBeyond) return;
    std::sort(beyond.begin(), beyond.end());
    beyond.erase(std::unique(beyond.begin(), beyond.end()), beyond.end());
    if (beyond.size() > kMostRecordsBeyond) beyond.resize(kMostRecordsBeyond);
  }

  const std::string& name_;
  RecordSource& pages_;
  const int keyLength_;
  const int pageSize_;
  const bool duplicates_;
  const std::int32_t dataRecordCount_;
  const std::int32_t root_;
  const RecordSet& free_;
  RecordSet reached_;
  std::vector<std::vector<unsigned char>> levels_;  // the page being walked at each depth
  IndexFileCheck& check_;
  ProblemList& problems_;
  const EntryConsumer& consumer_;
  IndexEntry entry_, previous_;
  // 0 until a leaf has been met; real depths start at 1.
  int leafDepth_ = 0;
};

// The whole named file, or one problem saying why it cannot be had.
bool ReadNamedFile(const std::string& name, FileBytes* bytes, std::vector<std::string>* problems) {
  std::unique_ptr<platform::File> file;
  const int code = platform::Files().Open(name, platform::OpenMode::kReadOnly, &file);
  if (code != 0 || !file) {
    problems->push_back("the file cannot be opened (error " + Num(code) + ")");
    return false;
  }
  std::uint64_t length = 0;
  std::size_t done = 0;
  bool read = file->Size(&length) == 0;
  if (read) {
    bytes->resize(length);
    // An empty file counts as read and is left to the checks to report, while a read that returns
    // fewer bytes than the file's size is a failure.
    read = length == 0 || (file->ReadAt(0, bytes->data(), length, &done) == 0 && done == length);
  }
  file->Close();
  if (!read) problems->push_back("the file cannot be read");
  return read;
}

}  // namespace

ProblemList::~ProblemList() {
  if (count_ > limit_) out_->push_back("... and " + Num(count_ - limit_) + " more problems of this kind");
}

void ProblemList::Add(std::string problem) {
  if (count_ < limit_) out_->push_back(std::move(problem));
  // Counting goes on past the limit, which gives the destructor the number left out: with a limit
  // of 40, 45 problems make 40 lines and "... and 5 more".
  ++count_;
}

bool EntryBefore(const IndexEntry& a, const IndexEntry& b) {
  // The same order that TreeCheck expects of an index with duplicates: the key first, then the
  // signed record number.
  const int c = format::CompareKeyText(a.Key, b.Key);
  if (c != 0) return c < 0;
  return a.Record < b.Record;
}

namespace {

// The first 20 bytes of a key (the longest an index holds) as numbers that
// compare as the bytes do, the bytes after a short key's end taken as zeros:
// when the numbers differ they give the keys' order (a key that ends there
// is the shorter of two that agree so far, and sorts first). When they
// agree and neither key is longer, the shorter key comes first and then the
// lower record, all without going back to the entries; only longer keys are
// compared whole.
struct SortItem {
  std::uint64_t First = 0;
  std::uint64_t Second = 0;
  std::uint32_t Third = 0;
  std::uint32_t Record = 0;
  std::uint32_t Index = 0;
  std::uint32_t Length = 0;
};

constexpr std::size_t kSortItemKeyBytes = 20;

std::uint64_t BigEndianPiece(const std::string& key, std::size_t at, std::size_t bytes) {
  std::uint64_t piece = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    // The first byte ends up highest, so "AB" as 8 bytes gives 0x4142000000000000 and sorts as its
    // text does. Without the unsigned cast, a byte above 127 could be negative and spoil the bits
    // already gathered.
    piece = piece << 8 | (at + i < key.size() ? static_cast<unsigned char>(key[at + i]) : 0u);
  }
  return piece;
}

}  // namespace

// Sorting the entries themselves moves strings about and compares through
// them; sorting small items that carry the keys' bytes is several times
// faster on the million entries a large index has.
void SortEntries(std::vector<IndexEntry>* entries) {
  std::vector<IndexEntry>& all = *entries;
  std::vector<SortItem> items(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string& key = all[i].Key;
    items[i] = {BigEndianPiece(key, 0, 8),
                BigEndianPiece(key, 8, 8),
                static_cast<std::uint32_t>(BigEndianPiece(key, 16, 4)),
                // Offset so that unsigned order is the order of the signed numbers.
                static_cast<std::uint32_t>(all[i].Record) ^ 0x80000000u,
                static_cast<std::uint32_t>(i),
                static_cast<std::uint32_t>(std::min<std::size_t>(key.size(), UINT32_MAX))};
  }
  std::sort(items.begin(), items.end(), [&all](const SortItem& a, const SortItem& b) {
    if (a.First != b.First) return a.First < b.First;
    if (a.Second != b.Second) return a.Second < b.Second;
    if (a.Third != b.Third) return a.Third < b.Third;
    // "A" and "A" followed by a zero byte give the same three numbers, so the length has to decide
    // between them.
    if (a.Length <= kSortItemKeyBytes && b.Length <= kSortItemKeyBytes) {
      if (a.Length != b.Length) return a.Length < b.Length;
      return a.Record < b.Record;
    }
    // This reads the entries through their old positions, so none may be moved until the sort has
    // finished.
    return EntryBefore(all[a.Index], all[b.Index]);
  });
  std::vector<IndexEntry> sorted;
  sorted.reserve(all.size());
  for (const SortItem& item : items) sorted.push_back(std::move(all[item.Index]));
  all.swap(sorted);
}

std::string ShowKey(const std::string& key) {
  std::string out = "\"";
  for (unsigned char c : key) {
    // Quotes and backslashes are written as hex too, so a quote inside a key cannot be taken for
    // its end: A"B is shown as "A\x22B".
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    }
  }
  return out + "\"";
}

DataFileCheck CheckDataFile(const std::string& name, const FileBytes& bytes, int recordSize) {
  BytesSource records(bytes);
  return CheckDataFile(name, records, recordSize);
}

DataFileCheck CheckDataFile(const std::string& name, RecordSource& records, int recordSize) {
  const std::uint64_t size = records.Size();
  DataFileCheck check;
  ProblemList problems(&check.Problems, 40);
  // Leaving here also keeps a record size of zero away from the divisions below.
  if (recordSize < format::kHeaderBytes) {
    problems.Add(name + ": record size " + Num(recordSize) + " is too small for the header");
    check.HeaderWrong = true;
    return check;
  }
  // Another record size first: it explains whatever else does not fit.
  if (size >= std::uint64_t(format::kHeaderBytes)) {
    const std::int16_t stated = format::DecodeHeader(records.Record(0, format::kHeaderBytes)).RecordSize;
    // The check goes on with the caller's record size, not the one stated in the header.
    if (stated != recordSize) {
      problems.Add(name + ": the header gives record size " + Num(stated) + ", not " + Num(recordSize));
      check.HeaderWrong = true;
      check.RecordSizeWrong = true;
    }
  }
  // The count includes header record 0 and is capped at what a 32-bit record number can hold. A
  // file of 1050 bytes with 100-byte records has 10 records and a tail of 50 bytes.
  check.RecordCount = static_cast<std::int32_t>(std::min<std::uint64_t>(size / recordSize, INT32_MAX));
  check.PartialTailBytes = static_cast<std::size_t>(size % recordSize);
  if (check.PartialTailBytes != 0) {
    problems.Add(name + ": the file is " + Num(static_cast<long long>(size)) + " bytes long, not a whole number of " +
                 Num(recordSize) + "-byte records (a partial record of " + Num(check.PartialTailBytes) +
                 " bytes at the end)");
  }
  if (check.RecordCount == 0) {
    problems.Add(name + ": the file is too short to hold its header record");
    check.HeaderWrong = true;
    return check;
  }
  const Header header = ReadHeader(records.Record(0, recordSize), recordSize);
  if (header.Fields.RootPage != 0) {
    problems.Add(name + ": the header's RootPage is " + Num(header.Fields.RootPage) + "; a data file has 0 there");
    check.HeaderWrong = true;
  }
  if (!header.PaddingZero) {
    problems.Add(name + ": the header record is not zero after its first " + Num(format::kHeaderBytes) + " bytes");
    check.HeaderWrong = true;
  }

  check.InUse = RecordSet(check.RecordCount);
  check.Deleted = RecordSet(check.RecordCount);
  for (std::int32_t n = 1; n < check.RecordCount; ++n) {
    // The first four bytes tell the state: 0 is a record in use, and any other value marks a
    // deleted one. This pass must finish before the chain walk, which tests its members against
    // InUse.
    if (format::DecodeFixed32(records.Record(n, recordSize)) == 0) {
      check.InUse.Insert(n);
    } else {
      check.Deleted.Insert(n);
    }
  }

  check.ChainPrefix = RecordSet(check.RecordCount);
  const RecordSet& inChain = check.ChainPrefix;
  // The walk fills ChainPrefix as it goes, so a broken chain leaves the members reached before the
  // break.
  const ChainWalk walk = WalkFreeChain(name, "record", records, recordSize, check.RecordCount,
                                       header.Fields.FreeHead, check.InUse, check.ChainPrefix,
                                       &check.ChainPrefixLast, problems);
  if (!check.ChainPrefix.empty()) check.ChainPrefixFirst = header.Fields.FreeHead;
  if (walk.Broken) check.ChainWrong = true;
  const std::int32_t chainLength = walk.Length;
  // A broken walk stops early, so its length says nothing about FreeCount and is not compared.
  if (!walk.Broken && header.Fields.FreeCount != chainLength) {
    problems.Add(name + ": the header's FreeCount is " + Num(header.Fields.FreeCount) +
                 " but the free chain holds " + Num(chainLength) + " records");
    check.HeaderWrong = true;
  }
  // What a writer that died had grown the file by: no record, no problem.
  while (check.NeverUsedTail < check.RecordCount - 1) {
    const std::int32_t n = check.RecordCount - 1 - check.NeverUsedTail;
    if (!check.Deleted.Contains(n) || inChain.Contains(n) ||
        !IsNeverUsedSlot(records.Record(n, recordSize), recordSize)) {
      break;
    }
    // Taken out of Deleted so that the loop below does not report the slot as missing from the
    // chain.
    check.Deleted.Erase(n);
    ++check.NeverUsedTail;
  }
  // Reduced after the loop, which computes its slot numbers from the full count.
  check.RecordCount -= check.NeverUsedTail;
  {
    // A separate list with its own limit, so that many unchained records cannot use up the lines
    // of the other problems. The block ends its life, which writes its closing line here.
    ProblemList unchained(&check.Problems, 10);
    for (std::int32_t n : check.Deleted) {
      if (!inChain.Contains(n)) {
        unchained.Add(name + ": record " + Num(n) + " is marked deleted but is not in the free chain");
        check.ChainWrong = true;
      }
    }
  }
  if (check.ChainWrong) check.HeaderWrong = true;
  return check;
}

IndexFileCheck CheckIndexFile(const std::string& name, const FileBytes& bytes, int keyLength, bool duplicates,
                              std::int32_t dataRecordCount) {
  BytesSource pages(bytes);
  std::vector<IndexEntry> entries;
  // Collects copies of the entries in the order of the tree walk, which on a damaged index need
  // not be key order.
  IndexFileCheck check = CheckIndexFile(name, pages, keyLength, duplicates, dataRecordCount,
                                        [&entries](const IndexEntry& entry) { entries.push_back(entry); });
  check.Entries = std::move(entries);
  return check;
}

IndexFileCheck CheckIndexFile(const std::string& name, RecordSource& pages, int keyLength, bool duplicates,
                              std::int32_t dataRecordCount, const EntryConsumer& consumer) {
  IndexFileCheck check;
  ProblemList problems(&check.Problems, 40);
  // Tested first because the page size, and with it the offsets used later, is computed from the
  // key length.
  if (keyLength < 0 || keyLength > kMaxKeyLen) {
    problems.Add(name + ": key length " + Num(keyLength) + " is outside 0 to " + Num(kMaxKeyLen));
    return check;
  }
  const int pageSize = format::PageRecordSize(keyLength);
  const std::uint64_t size = pages.Size();
  const auto recordCount = static_cast<std::int32_t>(std::min<std::uint64_t>(size / pageSize, INT32_MAX));
  if (size % pageSize != 0) {
    problems.Add(name + ": the file is " + Num(static_cast<long long>(size)) + " bytes long, not a whole number of " +
                 Num(pageSize) + "-byte pages");
  }
  if (recordCount == 0) {
    problems.Add(name + ": the file is too short to hold its header record");
    return check;
  }
  // Record 0 is the header and does not count as a page.
  check.Pages = recordCount - 1;
  const Header header = ReadHeader(pages.Record(0, pageSize), pageSize);
  // The check continues with the page size that follows from the key length.
  if (header.Fields.RecordSize != pageSize) {
    check.PageSizeWrong = true;
    problems.Add(name + ": the header gives page size " + Num(header.Fields.RecordSize) + ", not " +
                 Num(pageSize) + " (key length " + Num(keyLength) + ")");
  }
  if (!header.PaddingZero) {
    problems.Add(name + ": the header record is not zero after its first " + Num(format::kHeaderBytes) + " bytes");
  }

  RecordSet free(recordCount);
  // No in-use set is passed, since the pages in use are not known until the tree is walked. Visit
  // reports an overlap from its side, so the chain has to be walked first.
  const ChainWalk walk = WalkFreeChain(name, "page", pages, pageSize, recordCount, header.Fields.FreeHead, {}, free,
                                       nullptr, problems);
  check.FreePages = walk.Length;
  if (!walk.Broken && header.Fields.FreeCount != check.FreePages) {
    problems.Add(name + ": the header's FreeCount is " + Num(header.Fields.FreeCount) +
                 " but the free chain holds " + Num(check.FreePages) + " pages");
  }

  const std::int32_t root = header.Fields.RootPage;
  TreeCheck tree(name, pages, recordCount, keyLength, duplicates, dataRecordCount, root, free, check, problems, consumer);
  // Root 0 is an empty index: nothing is visited, and pages outside the free chain are reported
  // below.
  if (root != 0 && (root < 1 || root >= recordCount)) {
    problems.Add(name + ": the root page " + Num(root) + " lies outside the file");
  } else if (root != 0) {
    tree.Visit(root, 1);
  }
  std::vector<std::int32_t>& beyond = check.RecordsBeyond;
  // NoteBeyond sorts only when its list fills up, so a final pass is needed to leave the numbers
  // rising, distinct and within the limit.
  std::sort(beyond.begin(), beyond.end());
  beyond.erase(std::unique(beyond.begin(), beyond.end()), beyond.end());
  if (beyond.size() > kMostRecordsBeyond) beyond.resize(kMostRecordsBeyond);
  ProblemList leaked(&check.Problems, 5);
  for (std::int32_t page = 1; page < recordCount; ++page) {
    if (!tree.Reached().Contains(page) && !free.Contains(page)) {
      leaked.Add(name + ": page " + Num(page) + " is neither in the tree nor in the free chain");
    }
  }
  return check;
}

std::string HoldsKeyProblem(const std::string& name, const IndexEntry& held) {
  return name + ": holds key " + ShowKey(held.Key) + " for record " + Num(held.Record) +
         ", which no record in use has";
}

std::string LacksKeyProblem(const std::string& name, const IndexEntry& lacked) {
  return name + ": lacks key " + ShowKey(lacked.Key) + " of record " + Num(lacked.Record);
}

std::vector<std::string> CompareEntries(const std::string& name, const std::vector<IndexEntry>& actual,
                                        const std::vector<IndexEntry>& expected, std::size_t limit) {
  std::vector<std::string> out;
  ProblemList problems(&out, limit);
  std::size_t a = 0, e = 0;
  // A merge that needs both lists in EntryBefore order. When the heads differ, the lower one has
  // no partner in the other list: actual A1, C3 against expected A1, B2 gives "lacks B2" and then
  // "holds C3". Equal entries are paired one to one, so a surplus copy is reported.
  while (a < actual.size() || e < expected.size()) {
    bool takeActual;
    if (a == actual.size()) {
      takeActual = false;
    } else if (e == expected.size()) {
      takeActual = true;
    } else if (actual[a] == expected[e]) {
      ++a;
      ++e;
      continue;
    } else {
      takeActual = EntryBefore(actual[a], expected[e]);
    }
    if (takeActual) {
      problems.Add(HoldsKeyProblem(name, actual[a]));
      ++a;
    } else {
      problems.Add(LacksKeyProblem(name, expected[e]));
      ++e;
    }
  }
  return out;
}

std::vector<std::string> VerifyDataFile(const std::string& name, int recordSize) {
  std::vector<std::string> out;
  FileBytes bytes;
  if (!ReadNamedFile(name, &bytes, &out)) return out;
  return CheckDataFile(name, bytes, recordSize).Problems;
}

std::vector<std::string> VerifyIndexFile(const std::string& name, int keyLength, bool duplicates) {
  std::vector<std::string> out;
  FileBytes bytes;
  if (!ReadNamedFile(name, &bytes, &out)) return out;
  return CheckIndexFile(name, bytes, keyLength, duplicates).Problems;
}

std::vector<std::string> CompareIndexWith(const std::string& name, int keyLength,
                                          std::vector<std::pair<std::string, std::int32_t>> expected) {
  std::vector<std::string> out;
  FileBytes bytes;
  if (!ReadNamedFile(name, &bytes, &out)) return out;
  // Duplicates are allowed here, so equal keys with rising record numbers are not called out of
  // order; an unexpected one shows up in the comparison instead.
  IndexFileCheck check = CheckIndexFile(name, bytes, keyLength, true);
  out = std::move(check.Problems);
  std::vector<IndexEntry> wanted;
  wanted.reserve(expected.size());
  for (auto& [key, record] : expected) wanted.push_back({std::move(key), record});
  SortEntries(&wanted);
  // The entries come in tree order, which a damaged index may have wrong, and the merge needs both
  // sides sorted alike.
  SortEntries(&check.Entries);
  std::vector<std::string> differences = CompareEntries(name, check.Entries, wanted);
  // Problems of the file's structure come first, then the differences in its entries.
  out.insert(out.end(), differences.begin(), differences.end());
  return out;
}

}  // namespace keyed
