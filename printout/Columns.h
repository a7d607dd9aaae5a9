// The column rule of every printed line: a field is followed by blanks up to
// its column width, but by never fewer than a minimum, so a field longer than
// its column pushes the rest of the line to the right instead of being cut.
// Everything here appends to a buffer the caller keeps (normally the printer
// queue itself), so formatting a line makes no string of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/LengthString.h"

namespace printout {

constexpr char kFormFeed = '\x0C';

// A field's text as stored, without a copy. A length byte above the field's
// size (a damaged file) is taken as the size, so nothing beyond the field is
// ever read.
template <int N>
std::string_view FieldText(const toolkit::LengthString<N>& field) {
  return {field.chars, static_cast<std::size_t>(std::min<int>(field.length, N))};
}

// Turns the letters a to z of the field into A to Z where it lies (the
// report's own buffer); every other byte stays.
template <int N>
void UpperCaseField(toolkit::LengthString<N>& field) {
  const int length = std::min<int>(field.length, N);
  for (int i = 0; i < length; ++i) {
    if (field.chars[i] >= 'a' && field.chars[i] <= 'z') field.chars[i] -= 'a' - 'A';
  }
}

// True when a RecordMark is the letter and a blank, the letter in either case
// ("H " or "h ").
bool MarkIs(const toolkit::LengthString<2>& mark, char upperLetter);

// The field followed by width - length blanks, and by at least `atLeast`.
void AppendPadded(std::string& out, std::string_view field, int width, int atLeast = 1);

void AppendBlanks(std::string& out, int count);

// `count` line ends (CR LF): the first ends the current line, each further
// one is an empty line.
void AppendLineEnds(std::string& out, int count = 1);

// `text` and its line end.
void AppendLine(std::string& out, std::string_view text);

// In decimal, "-" first when negative, no padding.
void AppendNumber(std::string& out, std::int32_t value);

}  // namespace printout
