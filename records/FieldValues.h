// The typed values that some free-text fields hold when they are typed in a
// usual way: the dates and the total cost. The record keeps the text as
// typed; these give a date or an amount where the text reads as one, so that
// a database can sort and add them, and nothing where it does not.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/DatabaseLayout.h"

namespace records {

enum class ValueKind {
  kText,  // free text only
  kDate,  // TODAYS DATE, DATE RECEIVED, LIFE CYCLE DATE
  kCost,  // TOTAL COST
};

// What `field` of a record holds besides its text.
ValueKind KindOf(const Field& field);

// The date `text` names, as YYYY-MM-DD. Read, with spaces around ignored:
//   D-MON-YYYY  as F3 fills it in (MON one of JAN..DEC, any case)
//   YYYY-MM-DD
//   M/D/YYYY    the month first, as the sites write dates
//   M/YYYY, YYYY  a month or a year (a life-cycle date), taken as its first day
// Nothing for any other text or a day the calendar does not have.
std::optional<std::string> DateValue(std::string_view text);

// The amount `text` names, as digits with at most two decimals ("1234.5"):
// an optional "$", an optional "-" (before or after the "$"; or the whole
// in parentheses, as the accounting format writes it), digits with or
// without thousands commas (then in groups of three), an optional point
// and up to two decimals.
// Nothing for any other text ("N/A", "donated", "12.345").
std::optional<std::string> CostValue(std::string_view text);

}  // namespace records
