// The column rule of every printed line: a field is followed by blanks up to
// its column width, but by never fewer than a minimum, so a field longer than
// its column pushes the rest of the line to the right instead of being cut.
//
// The Put functions write at `out` and return the end of what they wrote; the
// caller has made room (see PrinterSpace), so formatting a line makes no
// string of its own and checks no capacity per column.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "records/LengthString.h"
#include "records/UpperCase.h"

namespace reports {

constexpr char kFormFeed = '\x0C';

// A field's text as stored, without a copy (a damaged length byte is taken
// as the field's size).
template <int N>
std::string_view FieldText(const records::LengthString<N>& field) {
  return field.view();
}

// Whether the field, its letters a to z taken as A to Z, is `text`. The
// field itself stays as read: a report compares the upper-cased field, and
// no listing prints the field it compares.
template <int N>
bool UpperCasedIs(const records::LengthString<N>& field, std::string_view text) {
  const std::string_view stored = FieldText(field);
  if (stored.size() != text.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (records::UpperCaseLetter(stored[i]) != text[i]) return false;
  }
  return true;
}

// True when a RecordMark is the letter and a blank, the letter in either case
// ("H " or "h ").
bool MarkIs(const records::LengthString<2>& mark, char upperLetter);

// These run for every column of every line printed, hence inline.

inline char* PutText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

inline char* PutRepeated(char* out, char c, int count) {
  if (count <= 0) return out;
  std::memset(out, c, static_cast<std::size_t>(count));
  return out + count;
}

// The field followed by width - length blanks, and by at least `atLeast`
// (width and atLeast 0: the field alone). Writes at most
// field.size() + max(width, atLeast) bytes.
inline char* PutPadded(char* out, std::string_view field, int width, int atLeast = 1) {
  const int length = static_cast<int>(field.size());
  return PutRepeated(PutText(out, field), ' ', std::max(width - length, atLeast));
}

// `count` line ends (CR LF): the first ends the current line, each further
// one is an empty line.
inline char* PutLineEnds(char* out, int count = 1) {
  for (int i = 0; i < count; ++i) {
    *out++ = '\r';
    *out++ = '\n';
  }
  return out;
}

// In decimal, "-" first when negative, no padding; at most 11 bytes.
char* PutNumber(char* out, std::int32_t value);

// A number that goes up by one at a time, kept as its decimal digits, so
// that a number printed on every page is not converted anew.
class DecimalCount {
 public:
  explicit DecimalCount(std::int32_t value) { Set(value); }
  // The next number: the last digit below 9 goes up, the 9s behind it
  // become 0s (all 9s: one digit more; below 0: converted anew).
  void Next() {
    if (value_ < 0) {
      Set(value_ + 1);
      return;
    }
    int at = length_ - 1;
    while (at >= 0 && digits_[at] == '9') digits_[at--] = '0';
    if (at < 0) {
      Set(value_ + 1);
      return;
    }
    ++digits_[at];
    ++value_;
  }
  // What PutNumber writes for the number.
  char* Put(char* out) const {
    std::memcpy(out, digits_, static_cast<std::size_t>(length_));
    return out + length_;
  }

 private:
  void Set(std::int32_t value) {
    value_ = value;
    length_ = static_cast<int>(PutNumber(digits_, value) - digits_);
  }
  char digits_[12];
  int length_ = 0;
  std::int32_t value_ = 0;
};

// For texts built once per listing (the header block).
void AppendLineEnds(std::string& out, int count = 1);
void AppendLine(std::string& out, std::string_view text);

}  // namespace reports
