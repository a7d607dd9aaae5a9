// The dates and amounts read from free-text fields: what is read, what is
// not, and which fields hold them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "records/FieldValues.h"
#include "records/HardwareRecord.h"
#include "records/SoftwareRecord.h"

namespace records {
namespace {

using Value = std::optional<std::string>;

// Tables of typed texts are run through DateValue and CostValue and compared with the normalized
// text each should give, where nullopt means that the text is not read as a value at all. The last
// test goes through the field tables of both records and counts the fields that KindOf marks as
// dates or costs.
struct Case {
  const char* Text;
  Value Expected;
};

TEST(FieldValues, DatesInTheFormsTheSitesType) {
  // Slashed dates put the month first, so 13/1/1994 fails, and a missing day or month becomes 01,
  // as in 6/2031. The day must exist: 29 February passes in 2000 but not in 1900, which was no
  // leap year.
  const Case cases[] = {
      {"7-MAR-1994", "1994-03-07"},   {"24-dec-2026", "2026-12-24"}, {" 29-FEB-2000 ", "2000-02-29"},
      {"1994-03-07", "1994-03-07"},   {"3/7/1994", "1994-03-07"},    {"12/31/1999", "1999-12-31"},
      {"6/2031", "2031-06-01"},       {"2031", "2031-01-01"},        {"29-FEB-1900", std::nullopt},
      {"31-APR-1994", std::nullopt},  {"7-MRZ-1994", std::nullopt},  {"7-MAR-94", std::nullopt},
      {"13/1/1994", std::nullopt},    {"0/1/1994", std::nullopt},    {"1994-3-7", std::nullopt},
      {"0000", std::nullopt},         {"", std::nullopt},            {"SOON", std::nullopt},
      {"7-MAR-1994-1", std::nullopt}, {"1/2/3/1994", std::nullopt},  {"12345", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DateValue(c.Text), c.Expected) << c.Text;
}

TEST(FieldValues, AmountsWithOrWithoutDollarsAndCommas) {
  // Decimals stay as typed, so 1,234.50 keeps its last zero, but three of them are refused. Commas
  // must set off groups of three digits. A minus or a pair of parentheses makes the amount
  // negative; both together are refused.
  const Case cases[] = {
      {"1234", "1234"},         {"$1,234.50", "1234.50"}, {" 99.9 ", "99.9"},      {"-12", "-12"},
      {".5", "0.5"},            {"1,234,567", "1234567"}, {"0", "0"},            {"12.", "12"},
      {"12.345", std::nullopt}, {"12,34", std::nullopt},  {",123", std::nullopt}, {"1 234", std::nullopt},
      {"$", std::nullopt},      {".", std::nullopt},      {"N/A", std::nullopt},  {"", std::nullopt},
      {"--1", std::nullopt},    {"1.2.3", std::nullopt},
      {"-$5", "-5"},            {"$-5", "-5"},            {"($5.00)", "-5.00"},  {"(1,200)", "-1200"},
      {"(-5)", std::nullopt},   {"-$-5", std::nullopt},   {"($5", std::nullopt}, {"()", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CostValue(c.Text), c.Expected) << c.Text;
}

TEST(FieldValues, TheDateAndCostFieldsOfBothRecords) {
  int dates = 0, costs = 0;
  for (const Field& field : kSoftwareFields) {
    // Each comparison adds 1 when true and 0 when false, so the sum is a count.
    dates += KindOf(field) == ValueKind::kDate;
    costs += KindOf(field) == ValueKind::kCost;
  }
  EXPECT_EQ(dates, 2);
  EXPECT_EQ(costs, 1);
  dates = costs = 0;
  for (const Field& field : kHardwareFields) {
    dates += KindOf(field) == ValueKind::kDate;
    costs += KindOf(field) == ValueKind::kCost;
  }
  // A field added to a table or given another kind shows up here as a changed count.
  EXPECT_EQ(dates, 3);
  EXPECT_EQ(costs, 1);
}

}  // namespace
}  // namespace records
