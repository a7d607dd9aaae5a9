/*
 * Turns the text typed into date and cost fields into one normal form. KindOf tells from a field's
 * name which reading applies; DateValue then gives year-month-day text and CostValue a plain
 * decimal amount. Both return nullopt for text they cannot read, including empty text, so callers
 * must expect fields without a value.
 */
#include "records/FieldValues.h"

#include <array>
#include <cstdio>

namespace records {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Only spaces are dropped, not tabs; the result is a view into the caller's characters.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number of 1 to `maxDigits` digits; false for anything else.
bool Number(std::string_view text, std::size_t maxDigits, int& value) {
  // The digit limit also keeps `value` from overflowing: callers ask for at most 4 digits. On
  // failure `value` may hold the digits read so far, as 12 for "12x", so it counts only when true
  // is returned.
  if (text.empty() || text.size() > maxDigits) return false;
  value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// 1..12 for JAN..DEC in any case.
int MonthNumber(std::string_view word) {
  // 0 stands for no month, which DateValue tests for.
  if (word.size() != 3) return 0;
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    bool same = true;
    for (std::size_t i = 0; i < 3; ++i) {
      const char c = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
      same = same && c == kMonths[m][i];
    }
    if (same) return static_cast<int>(m) + 1;
  }
  return 0;
}

// `month` must be 1 to 12, since it indexes the table; Calendar tests the month before it calls
// this. 2000 is a leap year, 1900 is not.
int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::optional<std::string> Calendar(int year, int month, int day) {
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) return std::nullopt;
  char text[32];
  // The zero-padded widths make text order the same as date order: 1991-03-07 sorts before
  // 1991-10-01.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return std::string(text);
}

// The text split at `separator` into at most three parts.
int Split(std::string_view text, char separator, std::array<std::string_view, 3>& parts) {
  int count = 0;
  for (;;) {
    const std::size_t at = text.find(separator);
    // A fourth part gives 4 without being stored, as `parts` has room for three. Empty parts count
    // too: "1--2" gives 3, and empty text gives 1.
    if (count == 3) return 4;
    parts[count++] = text.substr(0, at);
    if (at == std::string_view::npos) return count;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

// Matches the name in the field table exactly, so a date or cost field renamed there would become
// plain text unless it is renamed here too.
ValueKind KindOf(const Field& field) {
  if (field.Name == "TODAYS DATE" || field.Name == "DATE RECEIVED" || field.Name == "LIFE CYCLE DATE") {
    return ValueKind::kDate;
  }
  if (field.Name == "TOTAL COST") return ValueKind::kCost;
  return ValueKind::kText;
}

std::optional<std::string> DateValue(std::string_view text) {
  text = Trimmed(text);
  std::array<std::string_view, 3> parts;
  int year = 0, month = 0, day = 0;
  // Two forms use dashes: 5-MAR-1991, and 1991-03-05, which fails the first test because its
  // leading part has more than 2 digits. What the first test left in `day` or `month` does no
  // harm, as the second sets them afresh.
  if (Split(text, '-', parts) == 3) {
    if (Number(parts[0], 2, day) && (month = MonthNumber(parts[1])) != 0 && parts[2].size() == 4 &&
        Number(parts[2], 4, year)) {
      return Calendar(year, month, day);
    }
    if (parts[0].size() == 4 && Number(parts[0], 4, year) && parts[1].size() == 2 && Number(parts[1], 2, month) &&
        parts[2].size() == 2 && Number(parts[2], 2, day)) {
      return Calendar(year, month, day);
    }
    return std::nullopt;
  }
  switch (Split(text, '/', parts)) {
    case 3:
      // The month comes first: 3/5/1991 is 1991-03-05.
      if (Number(parts[0], 2, month) && Number(parts[1], 2, day) && parts[2].size() == 4 &&
          Number(parts[2], 4, year)) {
        return Calendar(year, month, day);
      }
      return std::nullopt;
    case 2:
      if (Number(parts[0], 2, month) && parts[1].size() == 4 && Number(parts[1], 4, year)) {
        // A missing day or month is taken as the first: 3/1991 gives 1991-03-01, and 1991 alone
        // gives 1991-01-01.
        return Calendar(year, month, 1);
      }
      return std::nullopt;
    case 1:
      if (text.size() == 4 && Number(text, 4, year)) return Calendar(year, 1, 1);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Signs and currency marks are taken off the front first, then the rest is checked as digits:
// "-$1,234.5" gives "-1234.5". Decimals stay as typed, so "5" and "5.0" give different texts.
std::optional<std::string> CostValue(std::string_view text) {
  text = Trimmed(text);
  // Negative as spreadsheets write it too: "-$5", and "($5.00)" in the
  // accounting format.
  bool negative = false;
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    negative = true;
    text = text.substr(1, text.size() - 2);
  } else if (text.starts_with("-$")) {
    negative = true;
    text.remove_prefix(1);
  }
  if (!text.empty() && text.front() == '$') text.remove_prefix(1);
  // Reads "-5" and "$-5". A second sign is not taken off, so "(-5)" keeps its minus and fails the
  // digit test below.
  if (!negative && !text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  std::string amount = negative ? "-" : "";
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  const std::string_view decimals = point == std::string_view::npos ? "" : text.substr(point + 1);
  if (whole.empty() && decimals.empty()) return std::nullopt;
  if (decimals.size() > 2 || (point != std::string_view::npos && decimals.empty() && whole.empty())) {
    return std::nullopt;
  }
  for (char c : decimals) {
    if (!IsDigit(c)) return std::nullopt;
  }
  // Thousands commas, when there are any, stand every three digits.
  const bool grouped = whole.find(',') != std::string_view::npos;
  std::size_t digits = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const char c = whole[whole.size() - 1 - i];
    // Counted from the right, every fourth place must be a comma with a digit before it. "1,234"
    // passes; "1234,567" fails at its first 1, where a comma is due, and ",234" fails because its
    // comma comes first.
    if (grouped && i % 4 == 3) {
      if (c != ',' || i == whole.size() - 1) return std::nullopt;
      continue;
    }
    if (!IsDigit(c)) return std::nullopt;
    ++digits;
  }
  for (char c : whole) {
    if (c != ',') amount += c;
  }
  // ".50" becomes "0.50".
  if (digits == 0) amount += '0';
  if (!decimals.empty()) amount += "." + std::string(decimals);
  return amount;
}

}  // namespace records
