// The fuzz input: a header, a data file, an index file, then an operation
// script. Shared by the fuzz target and the seed writer.
//
//   byte 0      flags: bit 0 duplicates, bit 1 key length 15 (else 20)
//   bytes 1..8  data file length, index file length (32-bit little-endian)
//   then        the data file bytes, the index file bytes, the script
#pragma once

#include <cstdint>
#include <string>

namespace keyed_fuzz {

constexpr int kDataRecordSize = 20;
constexpr std::size_t kHeaderBytes = 9;

inline std::string PackInput(std::uint8_t flags, const std::string& data, const std::string& index,
                             const std::string& script) {
  std::string out(1, static_cast<char>(flags));
  for (std::size_t n : {data.size(), index.size()}) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((n >> shift) & 0xFF);
  }
  return out + data + index + script;
}

}  // namespace keyed_fuzz
