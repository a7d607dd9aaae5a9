// Copies of a few bytes in fixed-size moves, for the fields every printed
// line holds: there, a call of memcpy costs more than the copy itself.
#pragma once

#include <cstddef>
#include <cstring>

namespace platform {

// n bytes (n at least Piece, at most 2 * Piece) as two pieces of Piece
// bytes, which may overlap.
template <std::size_t Piece>
inline void CopyTwoPieces(char* to, const char* from, std::size_t n) {
  std::memcpy(to, from, Piece);
  std::memcpy(to + n - Piece, from + n - Piece, Piece);
}

// Copies n bytes; up to 32 in at most two fixed-size moves.
inline void CopyShort(char* to, const char* from, std::size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    CopyTwoPieces<16>(to, from, n);
  } else if (n >= 8) {
    CopyTwoPieces<8>(to, from, n);
  } else if (n >= 4) {
    CopyTwoPieces<4>(to, from, n);
  } else if (n >= 2) {
    CopyTwoPieces<2>(to, from, n);
  } else if (n == 1) {
    *to = *from;
  }
}

}  // namespace platform
