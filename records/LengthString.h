// Length-prefixed strings as stored in records and configuration files: a
// length byte followed by at most N characters, N + 1 bytes in all. Bytes
// after the last character carry no meaning.
//
// Every reader of such a field goes through LengthPrefixedText, so that a
// damaged length byte is taken the same way everywhere.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace records {

// The text of the length-prefixed field at `field` (length byte first) that
// holds at most `max` characters. A length byte above `max` (a damaged file)
// is taken as `max`, so nothing beyond the field is ever read.
inline std::string_view LengthPrefixedText(const std::uint8_t* field, int max) {
  return {reinterpret_cast<const char*>(field + 1),
          static_cast<std::size_t>(std::min<int>(field[0], max))};
}

// Stores `text` cut to `max` characters; the bytes after it keep what they
// held, as when a field is shortened by editing.
inline void StoreLengthPrefixed(std::uint8_t* field, int max, std::string_view text) {
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(max));
  std::memcpy(field + 1, text.data(), n);
  field[0] = static_cast<std::uint8_t>(n);
}

template <int N>
struct LengthString {
  static_assert(N >= 1 && N <= 255);
  std::uint8_t length;
  char chars[N];

  // The text, without a copy.
  std::string_view view() const { return LengthPrefixedText(Bytes(), N); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return length == 0; }

  // Stores the text cut to N characters; bytes after it are left as they were.
  void assign(std::string_view text) {
    StoreLengthPrefixed(reinterpret_cast<std::uint8_t*>(this), N, text);
  }

 private:
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
};

static_assert(sizeof(LengthString<15>) == 16);

}  // namespace records
