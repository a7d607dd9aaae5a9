// Sets of 8-bit character codes, as the field editor takes them.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

namespace toolkit {

using CharSet = std::bitset<256>;

// The codes first..last inclusive.
inline CharSet CharRange(std::uint8_t first, std::uint8_t last) {
  CharSet set;
  for (int code = first; code <= last; ++code) set.set(code);
  return set;
}

inline CharSet CharsOf(std::initializer_list<std::uint8_t> codes) {
  CharSet set;
  for (std::uint8_t code : codes) set.set(code);
  return set;
}

}  // namespace toolkit
