#include "repair/IndexBuilder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "keyed/KeyedFormat.h"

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
  Builder(const std::vector<keyed::IndexEntry>& entries, int keyLength)
      : entries_(entries), keyLength_(keyLength), pageSize_(format::PageRecordSize(keyLength)) {
    image_.assign(pageSize_, 0);  // header, filled in at the end
  }

  Bytes Build() {
    std::int32_t root = 0;
    if (!entries_.empty()) {
      int height = 1;
      capacity_.Grow(1);
      while (capacity_.Most[height] < static_cast<long long>(entries_.size())) {
        ++height;
        capacity_.Grow(height);
      }
      root = BuildSubtree(0, static_cast<long long>(entries_.size()), height, true);
    }
    format::EncodeHeader(image_.data(), {-1, 0, root, static_cast<std::int16_t>(pageSize_)});
    return std::move(image_);
  }

 private:
  // Builds the subtree over entries [first, first + count) with `height`
  // levels and returns its page number.
  std::int32_t BuildSubtree(long long first, long long count, int height, bool isRoot) {
    if (height == 1) return WriteLeaf(first, count);
    const long long most = capacity_.Most[height - 1];
    const long long fewest = capacity_.Fewest[height - 1];
    // The fewest children that can hold `count`: child pages as full as the
    // fill rule lets them be keeps the tree small.
    int minChildren = isRoot ? 2 : kMinItems + 1;
    int children = minChildren;
    while (children < kMaxItems + 1 &&
           !(children * fewest + (children - 1) <= count &&
             count <= children * most + (children - 1))) {
      ++children;
    }
    long long inChildren = count - (children - 1);
    long long base = inChildren / children, extra = inChildren % children;
    std::vector<std::int32_t> childPages;
    std::vector<long long> separators;
    long long position = first;
    for (int c = 0; c < children; ++c) {
      long long size = base + (c < extra ? 1 : 0);
      childPages.push_back(BuildSubtree(position, size, height - 1, false));
      position += size;
      if (c + 1 < children) separators.push_back(position++);
    }
    return WritePage(separators, childPages);
  }

  std::int32_t WriteLeaf(long long first, long long count) {
    std::vector<long long> items;
    for (long long i = 0; i < count; ++i) items.push_back(first + i);
    return WritePage(items, {});
  }

  std::int32_t WritePage(const std::vector<long long>& items,
                         const std::vector<std::int32_t>& children) {
    const std::size_t offset = image_.size();
    image_.resize(offset + pageSize_, 0);
    unsigned char* p = &image_[offset];
    p[format::kPageItemCountAt] = static_cast<unsigned char>(items.size());
    format::EncodeFixed32(p + format::kPageLeftChildAt, children.empty() ? 0 : children[0]);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const keyed::IndexEntry& entry = entries_[items[i]];
      unsigned char* item = p + format::ItemOffset(static_cast<int>(i) + 1, keyLength_);
      format::EncodeFixed32(item + format::kItemDataRecordAt, entry.Record);
      format::EncodeFixed32(item + format::kItemRightChildAt, children.empty() ? 0 : children[i + 1]);
      const std::size_t length = std::min<std::size_t>(entry.Key.size(), keyLength_);
      item[format::kItemKeyLengthAt] = static_cast<unsigned char>(length);
      std::memcpy(item + format::kItemKeyAt, entry.Key.data(), length);
    }
    return static_cast<std::int32_t>(offset / pageSize_);
  }

  const std::vector<keyed::IndexEntry>& entries_;
  const int keyLength_;
  const int pageSize_;
  Capacity capacity_;
  Bytes image_;
};

}  // namespace

Bytes BuildIndexImage(const std::vector<keyed::IndexEntry>& entries, int keyLength) {
  return Builder(entries, keyLength).Build();
}

}  // namespace repair
