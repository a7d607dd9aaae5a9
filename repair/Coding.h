// Little-endian fields of the keyed files, read and written in one place.
#pragma once

#include <cstdint>
#include <cstring>

namespace repair {

// The bytes are joined as unsigned, so a high top byte cannot overflow a signed shift; memcpy then
// keeps the bit pattern, and four FF bytes give -1.
inline std::int32_t DecodeInt32(const unsigned char* p) {
  std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                    std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  std::int32_t out;
  std::memcpy(&out, &v, 4);
  return out;
}

inline std::int16_t DecodeInt16(const unsigned char* p) {
  std::uint16_t v = std::uint16_t(p[0] | p[1] << 8);
  std::int16_t out;
  std::memcpy(&out, &v, 2);
  return out;
}

// Shifting an unsigned copy keeps the result for negative values independent of the machine's byte
// order.
inline void EncodeInt32(unsigned char* p, std::int32_t value) {
  std::uint32_t v;
  std::memcpy(&v, &value, 4);
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
  p[2] = (v >> 16) & 0xFF;
  p[3] = (v >> 24) & 0xFF;
}

// The low byte goes first: 519 is stored as 07 02.
inline void EncodeInt16(unsigned char* p, std::int16_t value) {
  std::uint16_t v;
  std::memcpy(&v, &value, 2);
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}

}  // namespace repair
