// A set of the record numbers of one file, one bit a record, visited in
// ascending order: what the checks hold per record of a file of any size.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace keyed {

class RecordSet {
 public:
  RecordSet() = default;
  // Room for records 0 to `recordCount` - 1, none in the set.
  explicit RecordSet(std::int32_t recordCount)
      : capacity_(recordCount < 0 ? 0 : recordCount), words_((static_cast<std::size_t>(capacity_) + 63) / 64, 0) {}

  void Insert(std::int32_t n) {
    std::uint64_t& word = words_[static_cast<std::size_t>(n) / 64];
    const std::uint64_t bit = std::uint64_t(1) << (static_cast<std::size_t>(n) % 64);
    count_ += (word & bit) == 0 ? 1 : 0;
    word |= bit;
  }
  void Erase(std::int32_t n) {
    std::uint64_t& word = words_[static_cast<std::size_t>(n) / 64];
    const std::uint64_t bit = std::uint64_t(1) << (static_cast<std::size_t>(n) % 64);
    count_ -= (word & bit) != 0 ? 1 : 0;
    word &= ~bit;
  }
  bool Contains(std::int32_t n) const {
    const std::size_t word = static_cast<std::size_t>(n) / 64;
    return n >= 0 && word < words_.size() && (words_[word] >> (static_cast<std::size_t>(n) % 64) & 1) != 0;
  }
  std::size_t size() const { return count_; }
  // The records it has room for (0 to Capacity() - 1).
  std::int32_t Capacity() const { return capacity_; }
  bool empty() const { return count_ == 0; }
  // The first member from `from` on that `except` lacks, or -1; a word of
  // 64 records at a time.
  std::int32_t NextFromExcept(std::int32_t from, const RecordSet& except) const {
    std::size_t word = static_cast<std::size_t>(from < 0 ? 0 : from) / 64;
    if (word >= words_.size()) return -1;
    auto bitsAt = [&](std::size_t w) {
      return words_[w] & ~(w < except.words_.size() ? except.words_[w] : 0);
    };
    std::uint64_t bits = bitsAt(word) & (~std::uint64_t(0) << (static_cast<std::size_t>(from < 0 ? 0 : from) % 64));
    while (bits == 0) {
      if (++word == words_.size()) return -1;
      bits = bitsAt(word);
    }
    return static_cast<std::int32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
  }

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::int32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::int32_t*;
    using reference = std::int32_t;

    Iterator() = default;
    std::int32_t operator*() const { return static_cast<std::int32_t>(at_); }
    Iterator& operator++() {
      at_ = set_->Following(at_ + 1);
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    friend class RecordSet;
    Iterator(const RecordSet* set, std::size_t at) : set_(set), at_(at) {}
    const RecordSet* set_ = nullptr;
    std::size_t at_ = 0;
  };
  Iterator begin() const { return {this, Following(0)}; }
  Iterator end() const { return {this, words_.size() * 64}; }

  bool operator==(const RecordSet&) const = default;

 private:
  // The first member from `from` on, or the end.
  std::size_t Following(std::size_t from) const {
    std::size_t word = from / 64;
    if (word >= words_.size()) return words_.size() * 64;
    std::uint64_t bits = words_[word] & (~std::uint64_t(0) << (from % 64));
    while (bits == 0) {
      if (++word == words_.size()) return words_.size() * 64;
      bits = words_[word];
    }
    return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  }

  std::int32_t capacity_ = 0;
  std::vector<std::uint64_t> words_;
  std::size_t count_ = 0;
};

}  // namespace keyed
