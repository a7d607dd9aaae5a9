// The one upper-casing of this system: the letters a to z become A to Z and
// every other byte stays. Index keys, the report selections and the
// reports' upper-cased fields all use it.
#pragma once

#include <cstddef>
#include <string>

namespace records {

constexpr char UpperCaseLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Upper-cases `length` characters where they lie.
inline void UpperCaseInPlace(char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) text[i] = UpperCaseLetter(text[i]);
}

// A copy with a..z turned to A..Z; everything else, the length included,
// unchanged.
inline std::string UpperCase(std::string text) {
  UpperCaseInPlace(text.data(), text.size());
  return text;
}

}  // namespace records
