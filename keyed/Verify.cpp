#include "keyed/Verify.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "keyed/KeyedFormat.h"
#include "keyed/Keyed.h"
#include "keyed/Page.h"
#include "keyed/TreeWalk.h"
#include "platform/Files.h"

namespace keyed {
namespace {

constexpr std::size_t kMaxProblems = 50;

class Problems {
 public:
  explicit Problems(std::vector<std::string>* out) : out_(out) {}
  void Add(const std::string& text) {
    if (out_->size() < kMaxProblems) out_->push_back(text);
  }
  bool Full() const { return out_->size() >= kMaxProblems; }

 private:
  std::vector<std::string>* out_;
};

// The whole file in memory, its header and record count.
struct Image {
  std::string Bytes;
  format::Header Header;
  std::int32_t Records = 0;
  int RecordSize = 0;

  const unsigned char* Record(std::int32_t n) const {
    return reinterpret_cast<const unsigned char*>(Bytes.data()) + std::size_t(n) * std::size_t(RecordSize);
  }
};

bool Load(const std::string& name, int recordSize, Image* image, Problems& problems) {
  std::unique_ptr<platform::File> file;
  const int code = platform::Files().Open(name, platform::OpenMode::kReadOnly, &file);
  if (code != 0 || !file) {
    problems.Add("the file cannot be opened (error " + std::to_string(code) + ")");
    return false;
  }
  std::uint64_t length = 0;
  if (file->Size(&length) != 0) {
    problems.Add("the file length cannot be read");
    return false;
  }
  image->Bytes.resize(length);
  std::size_t done = 0;
  if (length > 0 && (file->ReadAt(0, image->Bytes.data(), length, &done) != 0 || done != length)) {
    problems.Add("the file cannot be read");
    return false;
  }
  file->Close();
  if (length < std::uint64_t(format::kHeaderBytes)) {
    problems.Add("the file is shorter than a header record (" + std::to_string(length) + " bytes)");
    return false;
  }
  image->Header = format::DecodeHeader(reinterpret_cast<const unsigned char*>(image->Bytes.data()));
  image->RecordSize = recordSize;
  if (image->Header.RecordSize != recordSize) {
    problems.Add("the header gives record size " + std::to_string(image->Header.RecordSize) +
                 ", expected " + std::to_string(recordSize));
    return false;
  }
  if (length % std::uint64_t(recordSize) != 0) {
    problems.Add("the length " + std::to_string(length) + " is not a whole number of records of " +
                 std::to_string(recordSize) + " bytes");
  }
  image->Records = static_cast<std::int32_t>(std::min<std::uint64_t>(length / recordSize, INT32_MAX));
  return true;
}

// Walks the free chain; returns its members.
std::set<std::int32_t> CheckFreeChain(const Image& image, Problems& problems) {
  std::set<std::int32_t> members;
  const format::Header& h = image.Header;
  if (h.FreeCount < 0 || h.FreeCount >= image.Records) {
    problems.Add("the free count " + std::to_string(h.FreeCount) + " does not fit " +
                 std::to_string(image.Records) + " records");
  }
  std::int32_t link = h.FreeHead;
  std::int32_t from = 0;
  while (link != -1) {
    if (link == 0) {
      problems.Add("the free chain at record " + std::to_string(from) +
                   " has marker 0, a record in use");
      break;
    }
    if (link < 1 || link >= image.Records) {
      problems.Add("the free chain link at record " + std::to_string(from) + " points outside the file (" +
                   std::to_string(link) + ")");
      break;
    }
    if (!members.insert(link).second) {
      problems.Add("the free chain comes back to record " + std::to_string(link) + " (a cycle)");
      break;
    }
    from = link;
    link = format::DecodeFixed32(image.Record(link));
  }
  if (static_cast<std::int32_t>(members.size()) != h.FreeCount) {
    problems.Add("the free chain holds " + std::to_string(members.size()) +
                 " records, the header counts " + std::to_string(h.FreeCount));
  }
  return members;
}

struct TreeWalk {
  const Image& image;
  int keyLength;
  bool duplicates;
  Problems& problems;
  const std::set<std::int32_t>& free;
  std::set<std::int32_t> seen;
  int leafDepth = 0;
  std::vector<std::pair<std::string, std::int32_t>> entries;
  bool orderBroken = false;

  void Entry(const PageItem& item, std::int32_t page) {
    std::string key = ItemKey(item);
    if (!entries.empty() && !orderBroken) {
      const auto& last = entries.back();
      const int c = format::CompareKeys(reinterpret_cast<const unsigned char*>(last.first.data()),
                                        static_cast<int>(last.first.size()), item.Key, item.KeyLength);
      const bool ascending = c < 0 || (c == 0 && duplicates && last.second < item.DataRecord);
      if (!ascending) {
        problems.Add("page " + std::to_string(page) + ": the entry (" + key + ", " +
                     std::to_string(item.DataRecord) + ") is out of order or repeated");
        orderBroken = true;
      }
    }
    entries.emplace_back(std::move(key), item.DataRecord);
  }

  void Visit(std::int32_t number, int depth, bool isRoot, std::int32_t parent) {
    if (problems.Full()) return;
    const std::string where = "page " + std::to_string(number);
    if (number < 1 || number >= image.Records) {
      problems.Add("page " + std::to_string(parent) + " links to page " + std::to_string(number) +
                   ", outside the file");
      return;
    }
    if (depth > detail::kMaxTreeHeight) {
      problems.Add(where + " lies deeper than any sound index reaches");
      return;
    }
    if (!seen.insert(number).second) {
      problems.Add(where + " is reached more than once");
      return;
    }
    if (free.count(number) != 0) problems.Add(where + " is in the tree and in the free chain");
    Page page;
    const PageFault fault = DecodePage(image.Record(number), keyLength, &page);
    if (fault != PageFault::kSound) {
      problems.Add(where + ": " + PageFaultText(fault));
      return;
    }
    if (page.ItemCount == 0) problems.Add(where + " holds no items");
    if (!isRoot && page.ItemCount < kPageItems / 2) {
      problems.Add(where + " holds " + std::to_string(page.ItemCount) + " items, fewer than 32");
    }
    if (page.IsLeaf()) {
      if (leafDepth == 0) leafDepth = depth;
      if (depth != leafDepth) {
        problems.Add(where + " is a leaf at depth " + std::to_string(depth) + ", other leaves at " +
                     std::to_string(leafDepth));
      }
      for (int i = 0; i < page.ItemCount; ++i) Entry(page.Items[i], number);
      return;
    }
    for (int k = 0; k <= page.ItemCount; ++k) {
      Visit(page.Child(k), depth + 1, false, number);
      if (k < page.ItemCount) Entry(page.Items[k], number);
    }
  }
};

bool WalkIndex(const std::string& name, int keyLength, bool duplicates, Problems& problems,
               std::vector<std::pair<std::string, std::int32_t>>* entries, bool checkPages) {
  if (keyLength < 0 || keyLength > kMaxKeyLen) {
    problems.Add("key length " + std::to_string(keyLength) + " is outside 0 to 20");
    return false;
  }
  Image image;
  if (!Load(name, PageRecordSize(keyLength), &image, problems)) return false;
  const std::set<std::int32_t> free = CheckFreeChain(image, problems);
  TreeWalk walk{image, keyLength, duplicates, problems, free, {}, 0, {}, false};
  const std::int32_t root = image.Header.RootPage;
  if (root < 0 || root >= image.Records) {
    problems.Add("the root page " + std::to_string(root) + " is outside the file");
  } else if (root != 0) {
    walk.Visit(root, 1, true, 0);
  }
  if (checkPages) {
    for (std::int32_t n = 1; n < image.Records && !problems.Full(); ++n) {
      if (walk.seen.count(n) == 0 && free.count(n) == 0) {
        problems.Add("page " + std::to_string(n) + " is neither in the tree nor free");
      }
    }
  }
  if (entries != nullptr) *entries = std::move(walk.entries);
  return true;
}

std::string Describe(const std::pair<std::string, std::int32_t>& entry) {
  return "(" + entry.first + ", " + std::to_string(entry.second) + ")";
}

}  // namespace

std::vector<std::string> VerifyDataFile(const std::string& name, int recordSize) {
  std::vector<std::string> out;
  Problems problems(&out);
  Image image;
  if (Load(name, recordSize, &image, problems)) CheckFreeChain(image, problems);
  return out;
}

std::vector<std::string> VerifyIndexFile(const std::string& name, int keyLength, bool duplicates) {
  std::vector<std::string> out;
  Problems problems(&out);
  WalkIndex(name, keyLength, duplicates, problems, nullptr, true);
  return out;
}

std::vector<std::pair<std::string, std::int32_t>> ReadIndexEntries(const std::string& name, int keyLength,
                                                                   std::vector<std::string>* out) {
  std::vector<std::string> local;
  Problems problems(out != nullptr ? out : &local);
  std::vector<std::pair<std::string, std::int32_t>> entries;
  WalkIndex(name, keyLength, true, problems, &entries, false);
  return entries;
}

std::vector<std::string> CompareIndexWith(const std::string& name, int keyLength,
                                          std::vector<std::pair<std::string, std::int32_t>> expected) {
  std::vector<std::string> out;
  auto actual = ReadIndexEntries(name, keyLength, &out);
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  std::vector<std::pair<std::string, std::int32_t>> missing, extra;
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                      std::back_inserter(missing));
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  for (const auto& e : missing) {
    if (out.size() >= kMaxProblems) break;
    out.push_back("the entry " + Describe(e) + " is missing");
  }
  for (const auto& e : extra) {
    if (out.size() >= kMaxProblems) break;
    out.push_back("the entry " + Describe(e) + " is not expected");
  }
  return out;
}

}  // namespace keyed
