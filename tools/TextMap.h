// A map from short texts (codes, serial numbers) to a number, for the
// hundreds of thousands of them an import compares: the keys end to end in
// one buffer and an open-addressed table of entries, about 24 bytes and
// the key's own bytes an entry, none allocated on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

class TextMap {
 public:
  using Id = std::uint32_t;  // an entry, numbered from 0 as added
  static constexpr Id kNone = UINT32_MAX;

  // The entry whose key is `key`, or kNone.
  Id Find(std::string_view key) const;
  // The entry of `key`, added with `value` when there is none.
  Id Emplace(std::string_view key, std::int64_t value);

  std::string_view Key(Id id) const {
    return std::string_view(keys_).substr(entries_[id].KeyAt, entries_[id].KeyLength);
  }
  std::int64_t Value(Id id) const { return entries_[id].Value; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::size_t KeyAt = 0;
    std::uint32_t KeyLength = 0;
    std::int64_t Value = 0;
  };
  // The table slot where `key` is or would go.
  std::size_t SlotOf(std::string_view key) const;
  void Grow();

  std::string keys_;
  std::vector<Entry> entries_;
  std::vector<Id> table_;  // entry ids, kNone where empty; a power of two, at most half full
};

}  // namespace tools
