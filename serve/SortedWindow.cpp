#include "serve/SortedWindow.h"

#include <algorithm>

namespace serve {

void SortedWindow::Add(std::string_view key, std::int32_t row) {
  entries_.push_back({static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint16_t>(key.size()), row});
  keys_ += key;
}

std::vector<std::int32_t> SortedWindow::Rows(std::size_t first, std::size_t count, bool descending) {
  const std::size_t size = entries_.size();
  if (first >= size || count == 0) return {};
  count = std::min(count, size - first);
  // Descending places first .. first + count are ascending places
  // size - first - count .. size - first, read backwards.
  const std::size_t begin = descending ? size - first - count : first;
  const std::size_t end = begin + count;
  const std::string_view keys(keys_);
  // A string_view compares unsigned bytes, the shorter of two keys that
  // agree first: the order of the index keys.
  const auto before = [&](const Entry& a, const Entry& b) {
    const int byKey = keys.substr(a.At, a.Length).compare(keys.substr(b.At, b.Length));
    return byKey != 0 ? byKey < 0 : a.Row < b.Row;
  };
  const auto at = [&](std::size_t place) { return entries_.begin() + static_cast<std::ptrdiff_t>(place); };
  std::nth_element(at(0), at(begin), at(size), before);
  if (end < size) std::nth_element(at(begin), at(end), at(size), before);
  std::sort(at(begin), at(end), before);
  std::vector<std::int32_t> rows;
  rows.reserve(count);
  for (std::size_t place = begin; place < end; ++place) rows.push_back(entries_[place].Row);
  if (descending) std::reverse(rows.begin(), rows.end());
  return rows;
}

}  // namespace serve
