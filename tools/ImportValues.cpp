/*
 * Works out what an imported text means as a date or a number. OnlyWrittenOtherwise reduces the
 * stored and the new text to a LooseDate or a plain number and compares those, while
 * ReadableAsItsKind leaves the verdict to the record conversions. SlashDateOf and
 * DayAndMonthSwapped serve the step before: a day-first slash date has to be turned round first,
 * because LooseDateOf reads slash dates with the month first.
 */
#include "tools/ImportValues.h"

#include <array>

#include "records/FieldValues.h"

namespace tools {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The text must be digits only and short; the callers let at most four digits through, so the int
// cannot overflow.
int NumberOf(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// The parts of `text` between `separator`s, when there are exactly three.
bool ThreeParts(std::string_view text, char separator, std::array<std::string_view, 3>& parts) {
  // Parts may be empty and are views into the caller's text. "1/2" fails in the loop, "1/2/3/4" on
  // the last separator.
  for (int i = 0; i < 2; ++i) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return false;
    parts[static_cast<std::size_t>(i)] = text.substr(0, at);
    text.remove_prefix(at + 1);
  }
  parts[2] = text;
  return text.find(separator) == std::string_view::npos;
}

struct LooseDate {
  int Year = 0;
  // How the year was written, which SameDate needs: 24 may be 1924 or 2024.
  int YearDigits = 0;
  int Month = 0;
  int Day = 0;
};

int MonthOfWord(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  // Only three letters make a month; Sept gives 0, which stands for no month.
  if (word.size() != 3) return 0;
  std::string upper;
  for (char c : word) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    if (upper == kMonths[m]) return static_cast<int>(m) + 1;
  }
  return 0;
}

// A date as people and spreadsheets write it, with two- or four-digit
// years: D-MON-Y, Y-M-D, M/D/Y.
std::optional<LooseDate> LooseDateOf(std::string_view text) {
  text = Trimmed(text);
  std::array<std::string_view, 3> p;
  auto year = [](std::string_view digits, LooseDate& date) {
    if (!AllDigits(digits) || (digits.size() != 2 && digits.size() != 4)) return false;
    date.Year = NumberOf(digits);
    date.YearDigits = static_cast<int>(digits.size());
    return true;
  };
  LooseDate date;
  if (ThreeParts(text, '-', p)) {
    if (AllDigits(p[0]) && p[0].size() <= 2 && (date.Month = MonthOfWord(p[1])) != 0 && year(p[2], date)) {
      date.Day = NumberOf(p[0]);
      return date;
    }
    // Here the year must have four digits; 24-01-05 is refused rather than guessed at.
    if (p[0].size() == 4 && year(p[0], date) && AllDigits(p[1]) && AllDigits(p[2]) && p[1].size() <= 2 &&
        p[2].size() <= 2) {
      date.Month = NumberOf(p[1]);
      date.Day = NumberOf(p[2]);
      return date;
    }
    return std::nullopt;
  }
  if (ThreeParts(text, '/', p) && AllDigits(p[0]) && AllDigits(p[1]) && p[0].size() <= 2 && p[1].size() <= 2 &&
      year(p[2], date)) {
    date.Month = NumberOf(p[0]);
    date.Day = NumberOf(p[1]);
    return date;
  }
  return std::nullopt;
}

bool SameDate(const LooseDate& a, const LooseDate& b) {
  if (a.Month != b.Month || a.Day != b.Day) return false;
  // Years written alike must be equal, so 1924 and 2024 differ; if only one has two digits, the
  // last two decide and 24 equals 2024.
  if (a.YearDigits == b.YearDigits) return a.Year == b.Year;
  return (a.YearDigits == 2 ? a.Year : a.Year % 100) == (b.YearDigits == 2 ? b.Year : b.Year % 100);
}

// A number without its dollar sign, thousands commas, leading zeros and
// the zeros that end its decimals ("$1,200.50" as "1200.5"); nothing for
// text that is not a number.
std::optional<std::string> PlainNumber(std::string_view text) {
  text = Trimmed(text);
  if (text.starts_with('$')) text.remove_prefix(1);
  std::string sign;
  if (text.starts_with('-')) {
    sign = "-";
    text.remove_prefix(1);
  }
  std::string whole, decimals;
  bool point = false;
  for (char c : text) {
    if (c == ',' && !point) continue;
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      (point ? decimals : whole) += c;
    } else {
      return std::nullopt;
    }
  }
  if (whole.empty() && decimals.empty()) return std::nullopt;
  // Without a nonzero digit both searches give npos: erase(0, npos) empties `whole`, and npos + 1
  // is 0, which empties `decimals`. So $0.00 ends as "0".
  whole.erase(0, whole.find_first_not_of('0'));
  decimals.erase(decimals.find_last_not_of('0') + 1);
  return sign + (whole.empty() ? "0" : whole) + (decimals.empty() ? "" : "." + decimals);
}

}  // namespace

std::optional<SlashDate> SlashDateOf(std::string_view text) {
  std::array<std::string_view, 3> p;
  text = Trimmed(text);
  // The year may have any number of digits, since only the first two numbers are returned.
  if (!ThreeParts(text, '/', p) || !AllDigits(p[0]) || !AllDigits(p[1]) || !AllDigits(p[2]) || p[0].size() > 2 ||
      p[1].size() > 2) {
    return std::nullopt;
  }
  return SlashDate{NumberOf(p[0]), NumberOf(p[1])};
}

std::string DayAndMonthSwapped(std::string_view text) {
  // This test also ensures that both slashes and a nonblank start exist for the searches below.
  // Blanks and leading zeros are kept: " 05/12/2024" becomes " 12/05/2024".
  if (!SlashDateOf(text)) return std::string(text);
  const std::size_t first = text.find('/');
  const std::size_t second = text.find('/', first + 1);
  const std::size_t start = text.find_first_not_of(' ');
  return std::string(text.substr(0, start)) + std::string(text.substr(first + 1, second - first - 1)) + "/" +
         std::string(text.substr(start, first - start)) + std::string(text.substr(second));
}

bool ReadableAsItsKind(const records::Field& field, std::string_view text) {
  // An empty or blank value is no value, not an unreadable one.
  if (Trimmed(text).empty()) return true;
  switch (records::KindOf(field)) {
    case records::ValueKind::kDate: return records::DateValue(text).has_value();
    case records::ValueKind::kCost: return records::CostValue(text).has_value();
    case records::ValueKind::kText: return true;
  }
  return true;
}

bool OnlyWrittenOtherwise(const records::Field& field, std::string_view stored, std::string_view typed) {
  if (stored == typed) return false;
  if (records::KindOf(field) == records::ValueKind::kDate) {
    const auto a = LooseDateOf(stored);
    const auto b = LooseDateOf(typed);
    if (a && b) return SameDate(*a, *b);
  }
  // Reached by cost and text fields too, and by date fields when either text has no loose form.
  // Both must be numbers: two texts that are not do not match.
  const auto a = PlainNumber(stored);
  const auto b = PlainNumber(typed);
  return a && b && *a == *b;
}

}  // namespace tools
