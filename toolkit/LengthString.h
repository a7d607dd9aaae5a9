// Length-prefixed strings as stored in records and configuration files: a
// length byte followed by at most N characters, N + 1 bytes in all. Bytes
// after the last character carry no meaning.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace toolkit {

template <int N>
struct LengthString {
  static_assert(N >= 1 && N <= 255);
  std::uint8_t length;
  char chars[N];

  // The text; a length byte above N (a damaged file) is taken as N.
  std::string str() const {
    return std::string(chars, std::min<int>(length, N));
  }
  bool empty() const { return length == 0; }

  // Stores the text cut to N characters; bytes after it are left as they were.
  void assign(std::string_view text) {
    std::size_t n = std::min<std::size_t>(text.size(), N);
    std::memcpy(chars, text.data(), n);
    length = static_cast<std::uint8_t>(n);
  }
};

}  // namespace toolkit
