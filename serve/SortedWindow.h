// One page of a table sorted by a key, without sorting the whole table: the
// keys of every row are held end to end (no string of its own per row),
// and only the page's rows are put in order, the others only split off
// before and after it. A page of a 100,000-row table costs the pass that
// takes the keys and a sort of its own rows, wherever the page lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace serve {

class SortedWindow {
 public:
  // Rows are added with increasing numbers: rows with equal keys keep that
  // order (and the reverse order descending).
  void Add(std::string_view key, std::int32_t row);
  std::size_t Size() const { return entries_.size(); }

  // The rows at places first .. first + count - 1 of the order by key (or of
  // that order turned round), fewer at the end.
  std::vector<std::int32_t> Rows(std::size_t first, std::size_t count, bool descending);

 private:
  struct Entry {
    std::uint32_t At;
    std::uint16_t Length;
    std::int32_t Row;
  };
  std::string keys_;
  std::vector<Entry> entries_;
};

}  // namespace serve
