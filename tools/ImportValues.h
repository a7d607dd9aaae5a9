// What the typed values of an imported cell mean: whether the sync tables'
// date and cost columns can read it, which order a slash date has, and
// whether a changed cell holds only the stored value written another way
// (as a spreadsheet rewrites "7-Feb-2023" as "02/07/23" and "1.0" as "1").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/Field.h"

namespace tools {

// The two numbers before the year of a slash date ("04/03/2025": 4 and 3),
// with surrounding blanks ignored; nothing for other text.
struct SlashDate {
  int First = 0;
  int Second = 0;
};
std::optional<SlashDate> SlashDateOf(std::string_view text);

// A slash date with its first two numbers swapped ("25/03/2025" becomes
// "03/25/2025"), so that a date written day first is stored month first,
// as the sites write dates; other text as it is.
std::string DayAndMonthSwapped(std::string_view text);

// True when `text` of a date or cost field is empty or a value the sync
// tables' typed columns read; always true for other fields.
bool ReadableAsItsKind(const records::Field& field, std::string_view text);

// True when `stored` and `typed` differ as text but name the same date
// (month first in both; a two-digit year standing for the stored year) or
// the same number ("007" and "7", "$1,200.00" and "1200").
bool OnlyWrittenOtherwise(const records::Field& field, std::string_view stored, std::string_view typed);

}  // namespace tools
