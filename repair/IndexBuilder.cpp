/*
 * Writes a balanced tree of index pages by recursion, its shape worked out from the entry count
 * before an entry is taken. Build finds the least height that can hold the count, BuildSubtree
 * shares the entries out among children, and WritePage encodes a page once its children have
 * numbers. The whole recursion draws on one entry source, one page counter and one code, so
 * subtrees must be built strictly left to right, and the first nonzero code stops further takes
 * and page writes. The header goes last because it names the root.
 */
#include "repair/IndexBuilder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "keyed/KeyedFormat.h"
#include "platform/Files.h"

namespace repair {

namespace {

namespace format = keyed::format;

constexpr int kMaxItems = format::kPageItems;
constexpr int kMinItems = format::kMinPageItems;

// Most and fewest entries a subtree of `height` levels can hold (a subtree
// that is not the whole tree: its root obeys the fill rule too).
struct Capacity {
  std::vector<long long> Most{0};
  std::vector<long long> Fewest{0};
  // Index h stands for h levels, with 0 entries at height 0. With 32 to 64 items a page, one level
  // holds 32 to 64 entries and two hold 1088 (32 + 33 * 32) to 4224 (64 + 65 * 64).
  void Grow(int height) {
    while (static_cast<int>(Most.size()) <= height) {
      long long m = Most.back(), f = Fewest.back();
      Most.push_back(kMaxItems + (kMaxItems + 1) * m);
      Fewest.push_back(kMinItems + (kMinItems + 1) * f);
    }
  }
};

class Builder {
 public:
  Builder(int keyLength, const EntrySource& next, const PageSink& write)
      : keyLength_(keyLength), pageSize_(format::PageRecordSize(keyLength)), next_(next), write_(write) {}

  int Build(long long count) {
    // Stays 0 for an empty index, whose header is then the only record written.
    std::int32_t root = 0;
    if (count > 0) {
      int height = 1;
      capacity_.Grow(1);
      // 64 entries fit one level, 65 need two and 4225 need three.
      while (capacity_.Most[height] < count) {
        ++height;
        capacity_.Grow(height);
      }
      root = BuildSubtree(count, height, true);
    }
    if (code_ != 0) return code_;
    std::vector<unsigned char> header(pageSize_, 0);
    format::EncodeHeader(header.data(), {-1, 0, root, static_cast<std::int16_t>(pageSize_)});
    return write_(0, header.data());
  }

 private:
  // Builds the subtree over the next `count` entries with `height` levels
  // and returns its page number.
  std::int32_t BuildSubtree(long long count, int height, bool isRoot) {
    std::vector<keyed::IndexEntry> items;
    std::vector<std::int32_t> children;
    if (height == 1) {
      items.resize(static_cast<std::size_t>(count));
      for (keyed::IndexEntry& item : items) Take(&item);
      return WritePage(items, children);
    }
    const long long most = capacity_.Most[height - 1];
    const long long fewest = capacity_.Fewest[height - 1];
    // The fewest children that can hold `count`: child pages as full as the
    // fill rule lets them be keeps the tree small.
    int minChildren = isRoot ? 2 : kMinItems + 1;
    int childCount = minChildren;
    while (childCount < kMaxItems + 1 &&
           !(childCount * fewest + (childCount - 1) <= count &&
             count <= childCount * most + (childCount - 1))) {
      ++childCount;
    }
    // One entry between each two children stays in this page. For 200 entries in two levels, three
    // leaves hold at most 3 * 64 + 2 = 194, so there are four: 197 entries go below, as 50, 49, 49
    // and 49, and 3 stay here.
    long long inChildren = count - (childCount - 1);
    long long base = inChildren / childCount, extra = inChildren % childCount;
    items.resize(static_cast<std::size_t>(childCount - 1));
    for (int c = 0; c < childCount && code_ == 0; ++c) {
      children.push_back(BuildSubtree(base + (c < extra ? 1 : 0), height - 1, false));
      // Taken between the two subtrees, since its key sorts after all of child c and before all of
      // child c + 1.
      if (c + 1 < childCount) Take(&items[static_cast<std::size_t>(c)]);
    }
    return WritePage(items, children);
  }

  void Take(keyed::IndexEntry* entry) {
    if (code_ == 0 && !next_(entry)) code_ = platform::dos::kDiskRead;
  }

  std::int32_t WritePage(const std::vector<keyed::IndexEntry>& items,
                         const std::vector<std::int32_t>& children) {
    if (code_ != 0) return 0;
    // Cleared for each page, so bytes past a short key or the last item are zeros and not the
    // previous page's.
    page_.assign(pageSize_, 0);
    unsigned char* p = page_.data();
    p[format::kPageItemCountAt] = static_cast<unsigned char>(items.size());
    format::EncodeFixed32(p + format::kPageLeftChildAt, children.empty() ? 0 : children[0]);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const keyed::IndexEntry& entry = items[i];
      unsigned char* item = p + format::ItemOffset(static_cast<int>(i) + 1, keyLength_);
      format::EncodeFixed32(item + format::kItemDataRecordAt, entry.Record);
      format::EncodeFixed32(item + format::kItemRightChildAt, children.empty() ? 0 : children[i + 1]);
      const std::size_t length = std::min<std::size_t>(entry.Key.size(), keyLength_);
      item[format::kItemKeyLengthAt] = static_cast<unsigned char>(length);
      std::memcpy(item + format::kItemKeyAt, entry.Key.data(), length);
    }
    // Numbers follow the order of writing, so children come before their parent and the root gets
    // the highest.
    const std::int32_t number = ++pages_;
    code_ = write_(number, p);
    return number;
  }

  const int keyLength_;
  const int pageSize_;
  const EntrySource& next_;
  const PageSink& write_;
  Capacity capacity_;
  std::vector<unsigned char> page_;
  std::int32_t pages_ = 0;
  int code_ = 0;
};

}  // namespace

int BuildIndex(std::uint64_t count, int keyLength, const EntrySource& next, const PageSink& write) {
  return Builder(keyLength, next, write).Build(static_cast<long long>(count));
}

}  // namespace repair
